// SPDX-License-Identifier: MIT
// The builtin functions.
#include "run/builtins.h"

#include <cmath>
#include <string>

#include "front/diagnostics.h"
#include "run/json_text.h"
#include "support/budget.h"
#include "support/counted_text.h"
#include "values/cell.h"
#include "values/compound.h"
#include "values/types.h"
#include "values/values.h"

namespace qn {

namespace {

double NumberArgument(Cell const& value, char const* function) {
  if (value.kind != Cell::kNumber) {
    throw Fault{kRuntimeType,
                std::string("'") + function + "' needs a number, not " + KindName(value)};
  }
  return value.number;
}

// The length of a string in characters (code points), of a list in items,
// of a record in fields.
void Length(Cell const* arguments, Cell& result) {
  Cell const& value = arguments[0];
  if (value.kind == Cell::kList || value.kind == Cell::kRecord) {
    std::size_t const size =
        value.kind == Cell::kList ? value.list().size() : value.record().size();
    result = Cell::Number(static_cast<double>(size));
    return;
  }
  if (value.kind != Cell::kText) {
    throw Fault{kRuntimeType, std::string("'len' needs a string, not ") + KindName(value)};
  }
  std::string_view const text = value.text().view();
  budget::Spend(text.size());
  double count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  result = Cell::Number(count);
}

// Any value as `print` writes it.
void Show(Cell const* arguments, Cell& result) {
  Cell const& value = arguments[0];
  if (value.kind == Cell::kText) {
    Retain(value);
    result = value;
    return;
  }
  std::string text;
  AppendDisplay(text, value);
  result.object = TextObject::Make(text);
  result.kind = Cell::kText;
}

// Any value as canonical JSON text.
void Json(Cell const* arguments, Cell& result) {
  CountedText text(budget::Current());
  std::ostream stream(&text);
  stream.exceptions(std::ios::badbit);
  WriteJson(stream, arguments[0]);
  result.object = TextObject::Make(text.text());
  result.kind = Cell::kText;
}

void Floor(Cell const* arguments, Cell& result) {
  result = Cell::Number(std::floor(NumberArgument(arguments[0], "floor")));
}

void SquareRoot(Cell const* arguments, Cell& result) {
  result = Cell::Number(std::sqrt(NumberArgument(arguments[0], "sqrt")));
}

}  // namespace

Quon::Environment* NewBuiltins() {
  struct Entry {
    char const* name;
    Builtin::Body body;
  };
  static Entry const entries[] = {
      {"len", Length}, {"str", Show}, {"floor", Floor}, {"sqrt", SquareRoot}, {"json", Json}};
  auto environment = Quon::Adopt(Quon::NewDefaultEnvironment());
  for (Entry const& entry : entries) {
    auto const builtin = Quon::Adopt(new Builtin(entry.name, 1, entry.body));
    environment->AddValue(Quon::Signature(entry.name, Type::Fn(1).Text(), "core"), builtin.get());
  }
  return environment.release();
}

}  // namespace qn
