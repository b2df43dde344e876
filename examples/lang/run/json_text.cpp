// SPDX-License-Identifier: MIT
#include "run/json_text.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "front/diagnostics.h"
#include "values/nested.h"
#include "values/values.h"

namespace qn {
namespace {

// Never returns, which lets callers go on after the check as if the value could be written.
[[noreturn]] void Unwritable(char const* what) {
  throw Fault{kRuntimeType, std::string("'json' cannot write ") + what};
}

void WriteString(std::ostream& stream, std::string_view text) {
  stream << '"';
  // `plain` is where the bytes not yet written begin. Bytes that need no escape are written as one
  // run when an escape or the end comes: for a"b that is a, then the escaped quote, then b.
  std::size_t plain = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    unsigned char const c = static_cast<unsigned char>(text[at]);
    // The byte has to be unsigned: bytes of UTF-8 sequences, 0x80 and up, could be negative as
    // `char` and be taken for control characters. They pass through unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    stream.write(text.data() + plain, static_cast<std::streamsize>(at - plain));
    plain = at + 1;
    switch (c) {
      case '"':
        stream << "\\\"";
        break;
      case '\\':
        stream << "\\\\";
        break;
      case '\b':
        stream << "\\b";
        break;
      case '\f':
        stream << "\\f";
        break;
      case '\n':
        stream << "\\n";
        break;
      case '\r':
        stream << "\\r";
        break;
      case '\t':
        stream << "\\t";
        break;
      default: {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
        stream << escape;
      }
    }
  }
  stream.write(text.data() + plain, static_cast<std::streamsize>(text.size() - plain));
  stream << '"';
}

void WriteNumber(std::ostream& stream, double number) {
  // Checked before any character of the number is written.
  if (!std::isfinite(number)) Unwritable("infinity or nan");
  char buffer[kNumberText];
  // `NumberText` returns the length of what it put in the buffer, which is all that is written.
  stream.write(buffer, static_cast<std::streamsize>(NumberText(number, buffer)));
}

void WriteObject(std::ostream& stream, Object const& value) {
  // Expects no list or record: whatever is not a number, a text or a boolean is refused as a
  // function.
  switch (value.kind()) {
    case Object::Kind::kNumber:
      return WriteNumber(stream, static_cast<NumberObject const&>(value).value);
    case Object::Kind::kText:
      return WriteString(stream, static_cast<TextObject const&>(value).view());
    case Object::Kind::kBoolean:
      stream << (static_cast<BooleanObject const&>(value).value ? "true" : "false");
      return;
    default:
      Unwritable("a fn");
  }
}

// A shared value with no items of its own.
void WriteScalar(std::ostream& stream, Quon::Value const* value) {
  // A null pointer and a `Nothing` are both written as null. Testing the pointer first means that
  // the casts below have a real value to look at.
  if (!value || dynamic_cast<Quon::Nothing const*>(value)) {
    stream << "null";
  } else if (auto const* number = dynamic_cast<Quon::Number const*>(value)) {
    WriteNumber(stream, number->GetValue());
  } else if (auto const* text = dynamic_cast<Quon::Text const*>(value)) {
    Substring<char const> const bytes = text->GetValue();
    WriteString(stream, std::string_view(bytes.begin(), bytes.size()));
  } else if (auto const* boolean = dynamic_cast<Quon::Boolean const*>(value)) {
    stream << (boolean->GetValue() ? "true" : "false");
  } else if (auto const* wrapper = dynamic_cast<Unwrappable const*>(value);
             wrapper && wrapper->Own()) {
    // The wrapper holds one of the interpreter's own objects, which is written by its kind.
    WriteObject(stream, *wrapper->Own());
  } else {
    Unwritable(dynamic_cast<Quon::Function const*>(value) ? "a fn" : "this value");
  }
}

void WriteCell(std::ostream& stream, Cell const& cell) {
  // Lists and records are expected to come through `Open` and `Close` of the visitor instead, so
  // what is left for the default is refused as a function.
  switch (cell.kind) {
    case Cell::kNumber:
      return WriteNumber(stream, cell.number);
    case Cell::kBoolean:
      stream << (cell.boolean ? "true" : "false");
      return;
    case Cell::kText:
      return WriteString(stream, cell.text().view());
    case Cell::kEmpty:
      stream << "null";
      return;
    default:
      Unwritable("a fn");
  }
}

// Writes each piece as the walk reports it and keeps no state about nesting. For {"a":[1,2]} the
// calls have to be `Open`, `Key`, `Open`, `Scalar`, `Separator`, `Scalar`, `Close`, `Close`.
class Json final : public NestedVisitor {
 public:
  explicit Json(std::ostream& stream) : stream_(stream) {}
  void Scalar(Cell const& cell, bool) override { WriteCell(stream_, cell); }
  void Shared(Quon::Value const* value, bool) override { WriteScalar(stream_, value); }
  void Open(bool list) override { stream_ << (list ? '[' : '{'); }
  void Separator() override { stream_ << ','; }
  void Key(std::string_view key) override {
    // Keys need the same escapes as string values. The colon is written here, as `Separator`
    // stands only for commas.
    WriteString(stream_, key);
    stream_ << ':';
  }
  void Close(bool list) override { stream_ << (list ? ']' : '}'); }

 private:
  std::ostream& stream_;
};

}  // namespace

void WriteJson(std::ostream& stream, Cell const& cell) {
  // Text goes straight to the stream as the walk proceeds, so when a `Fault` is thrown the part
  // before the refused value has already been written.
  Json json(stream);
  WalkNested(&cell, nullptr, json);
}

}  // namespace qn
