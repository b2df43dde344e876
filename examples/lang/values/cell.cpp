// SPDX-License-Identifier: MIT
// Cells: conversions to and from objects, equality and display.
#include "values/cell.h"

#include <ostream>
#include <sstream>

#include "support/counted_text.h"

namespace qn {

Cell Cell::Of(Object const& object) {
  switch (object.kind()) {
    case Object::Kind::kNumber:
      return Number(static_cast<qn::NumberObject const&>(object).value);
    case Object::Kind::kBoolean:
      return Boolean(static_cast<qn::BooleanObject const&>(object).value);
    default:
      break;
  }
  Cell cell;
  switch (object.kind()) {
    case Object::Kind::kText:
      cell.kind = kText;
      break;
    case Object::Kind::kFunction:
      cell.kind = kFunction;
      break;
    case Object::Kind::kBuiltin:
      cell.kind = kBuiltin;
      break;
    default:
      cell.kind = kForeign;
      break;
  }
  cell.object = &object;
  return cell;
}

char const* KindName(Cell const& cell) {
  switch (cell.kind) {
    case Cell::kNumber:
      return "num";
    case Cell::kBoolean:
      return "bool";
    case Cell::kText:
      return "str";
    case Cell::kFunction:
    case Cell::kBuiltin:
      return "fn";
    case Cell::kForeign:
      return KindName(*cell.object);
    case Cell::kEmpty:
      break;
  }
  return "nothing";
}

Object const* Box(Cell const& cell) {
  switch (cell.kind) {
    case Cell::kNumber:
      return new qn::NumberObject(cell.number);
    case Cell::kBoolean: {
      Object const& value = qn::BooleanObject::Of(cell.boolean);
      value.Attach();
      return &value;
    }
    case Cell::kText:
    case Cell::kFunction:
    case Cell::kBuiltin:
    case Cell::kForeign:
      cell.object->Attach();
      return cell.object;
    case Cell::kEmpty:
      break;
  }
  return nullptr;
}

bool Equal(Cell const& a, Cell const& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Cell::kNumber:
      return a.number == b.number;
    case Cell::kBoolean:
      return a.boolean == b.boolean;
    case Cell::kText:
      return a.object == b.object || a.text().view() == b.text().view();
    default:
      return a.object == b.object;
  }
}

void AppendDisplay(std::string& out, Cell const& cell) {
  switch (cell.kind) {
    case Cell::kNumber: {
      char buffer[kNumberText];
      out.append(buffer, NumberText(cell.number, buffer));
      return;
    }
    case Cell::kBoolean:
      out += cell.boolean ? "true" : "false";
      return;
    case Cell::kText:
      out += cell.text().view();
      return;
    case Cell::kFunction:
      AppendFunction(out, cell.function().header);
      return;
    case Cell::kBuiltin:
      out += "fn ";
      out += cell.builtin().name;
      out += "(...)";
      return;
    case Cell::kForeign: {
      // A host's value may write out far larger than it is: its text is
      // counted while it is made.
      CountedText text(budget::Current());
      std::ostream stream(&text);
      stream.exceptions(std::ios::badbit);
      Write(stream, *cell.object, false);
      out += text.text();
      return;
    }
    case Cell::kEmpty:
      return;
  }
}

void Write(std::ostream& stream, Cell const& cell) {
  switch (cell.kind) {
    case Cell::kNumber: {
      char buffer[kNumberText];
      stream.write(buffer, static_cast<std::streamsize>(NumberText(cell.number, buffer)));
      return;
    }
    case Cell::kText: {
      std::string_view text = cell.text().view();
      stream.write(text.data(), static_cast<std::streamsize>(text.size()));
      return;
    }
    case Cell::kBoolean:
      stream << (cell.boolean ? "true" : "false");
      return;
    case Cell::kEmpty:
      return;
    default:
      Write(stream, *cell.object, false);
      return;
  }
}

}  // namespace qn
