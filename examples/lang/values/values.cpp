// SPDX-License-Identifier: MIT
// Runtime objects: their dumps and how Qn writes them.
#include "values/values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <vector>

#include "support/budget.h"
#include "support/dump.h"
#include "values/cell.h"
#include "values/compound.h"
#include "values/nested.h"

namespace qn {

namespace {

// A string as a Qn literal: quoted, with the escapes the lexer reads back.
void WriteQuoted(std::ostream& stream, std::string_view text) {
  stream << '"';
  // Bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 text, aren't negative and
  // mistaken for control characters below 0x20. They are written unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        stream << "\\\"";
        break;
      case '\\':
        stream << "\\\\";
        break;
      case '\n':
        stream << "\\n";
        break;
      case '\t':
        stream << "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // The escape takes four characters and a terminator, such as \x1B for byte 27, so the
          // buffer has room to spare.
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02X", c);
          stream << escape;
        } else {
          stream << static_cast<char>(c);
        }
    }
  }
  stream << '"';
}

}  // namespace

void AppendFunction(std::string& out, FunctionHeader const& header) {
  // The name of an anonymous function already includes its parameters; going on would write them
  // twice.
  if (header.anonymous) {
    out += header.name;
    return;
  }
  out += "fn ";
  // The name must not be null here, so a header of top-level code can't be passed.
  out += header.name;
  out += '(';
  for (std::uint32_t i = 0; i < header.arity; ++i) {
    if (i) out += ", ";
    out += header.parameters[i];
  }
  out += ')';
}

void WriteFunction(std::ostream& stream, FunctionHeader const& header) {
  std::string text;
  AppendFunction(text, header);
  stream << text;
}

// No terminator is written: the caller has to use the returned length. NaN and the infinities are
// dealt with first, so the code below sees finite values only.
std::size_t NumberText(double value, char* buffer) {
  auto copy = [buffer](char const* text) {
    std::size_t length = std::strlen(text);
    std::memcpy(buffer, text, length);
    return length;
  };
  if (std::isnan(value)) return copy("nan");
  if (std::isinf(value)) return copy(value < 0 ? "-inf" : "inf");
  // The bound also keeps the cast to `long long` in range. Without this branch 100000 would come
  // out as "1e+05", which is shorter than its plain digits.
  if (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0) {
    // Negative zero equals its own truncation, but the integer cast would lose its sign.
    if (value == 0 && std::signbit(value)) return copy("-0");
    auto result = std::to_chars(buffer, buffer + kNumberText, static_cast<long long>(value));
    return static_cast<std::size_t>(result.ptr - buffer);
  }
  auto result = std::to_chars(buffer, buffer + kNumberText, value);
  return static_cast<std::size_t>(result.ptr - buffer);
}

std::string NumberText(double value) {
  char buffer[kNumberText];
  // The string copies from the buffer only after both arguments are evaluated, so the digits are
  // in place by then.
  return std::string(buffer, NumberText(value, buffer));
}

void Write(std::ostream& stream, Object const& value, bool literal) {
  switch (value.kind()) {
    case Object::Kind::kNumber:
      stream << NumberText(static_cast<NumberObject const&>(value).value);
      break;
    case Object::Kind::kText: {
      std::string_view text = static_cast<TextObject const&>(value).view();
      if (literal) {
        WriteQuoted(stream, text);
      } else {
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
      }
      break;
    }
    case Object::Kind::kBoolean:
      stream << (static_cast<BooleanObject const&>(value).value ? "true" : "false");
      break;
    case Object::Kind::kFunction:
      WriteFunction(stream, static_cast<FunctionObject const&>(value).header);
      break;
    case Object::Kind::kBuiltin:
      stream << "fn " << static_cast<Builtin const&>(value).name << "(...)";
      break;
    case Object::Kind::kForeign:
      // Lists and records, and a host's values, go through the walk, which hands strings and
      // functions it meets back to this function. It opens lists and records itself, so nesting
      // doesn't deepen the native stack.
      WriteShared(stream, *static_cast<Foreign const&>(value).value, literal);
      break;
    case Object::Kind::kList:
    case Object::Kind::kRecord:
      WriteNested(stream, Cell::Of(value), literal);
      break;
  }
}

char const* KindName(Object const& value) {
  switch (value.kind()) {
    case Object::Kind::kNumber:
      return "num";
    case Object::Kind::kText:
      return "str";
    case Object::Kind::kBoolean:
      return "bool";
    case Object::Kind::kFunction:
    case Object::Kind::kBuiltin:
      return "fn";
    case Object::Kind::kList:
      return "list";
    case Object::Kind::kRecord:
      return "rec";
    case Object::Kind::kForeign: {
      // A foreign object's kind is that of the host's value inside it, found by its library class.
      // One that matches none of these classes is "any".
      Quon::Value const& shared = *static_cast<Foreign const&>(value).value;
      if (dynamic_cast<Quon::Function const*>(&shared)) return "fn";
      if (dynamic_cast<Quon::List const*>(&shared)) return "list";
      if (dynamic_cast<Quon::Record const*>(&shared)) return "rec";
      if (dynamic_cast<Quon::Nothing const*>(&shared)) return "nothing";
      return "any";
    }
  }
  return "?";
}

unsigned Arity(Object const& value) {
  if (value.kind() == Object::Kind::kFunction) {
    return static_cast<FunctionObject const&>(value).header.arity;
  }
  if (value.kind() == Object::Kind::kBuiltin) return static_cast<Builtin const&>(value).arity;
  if (value.kind() == Object::Kind::kForeign) {
    // A foreign value that isn't a function falls through to 0, the same answer as for a function
    // without parameters, so the result doesn't tell whether a value can be called.
    if (auto const* function = static_cast<Foreign const&>(value).function()) {
      return function->GetArity();
    }
  }
  return 0;
}

unsigned LeastArity(Object const& value) {
  if (value.kind() == Object::Kind::kBuiltin) return static_cast<Builtin const&>(value).least();
  return Arity(value);
}

bool TakesCount(Object const& function, unsigned count) {
  switch (function.kind()) {
    case Object::Kind::kFunction:
      return static_cast<FunctionObject const&>(function).header.arity == count;
    case Object::Kind::kBuiltin: {
      auto const& builtin = static_cast<Builtin const&>(function);
      // With one needed argument and one optional, counts 1 and 2 pass while 0 and 3 don't.
      return count <= builtin.arity && count >= builtin.least();
    }
    // A value that can't be called has arity 0 and would accept a count of 0, so callers check
    // `callable()` first. A variadic host function accepts every count.
    default: {
      unsigned const arity = Arity(function);
      return arity == count ||
             (function.kind() == Object::Kind::kForeign && arity == Quon::Function::variadic);
    }
  }
}

// Gives an object whose bytes are not yet set; `Make`, `Join` and `Build` fill them before handing
// it out.
TextObject* TextObject::Allocate(std::size_t size) {
  budget::Account& account = budget::Current();
  // Counting comes first, so a string over budget throws before any memory is taken. If the
  // allocation then fails, the same amount is given back.
  account.Take(sizeof(TextObject) + size);
  void* block;
  try {
    block = ::operator new(sizeof(TextObject) + size);
  } catch (...) {
    account.Give(sizeof(TextObject) + size);
    throw;
  }
  // The string keeps the account alive by a reference of its own, taken only once nothing more can
  // fail. `Destroy` drops it.
  account.Attach();
  return new (block) TextObject(size, account);
}

TextObject* TextObject::Make(std::string_view bytes) {
  TextObject* text = Allocate(bytes.size());
  // An empty view may hold a null pointer, which `memcpy` must not get even for zero bytes.
  if (!bytes.empty()) std::memcpy(text->bytes(), bytes.data(), bytes.size());
  return text;
}

TextObject* TextObject::Join(std::string_view first, std::string_view second) {
  // The work is charged before the allocation, so passing the deadline throws with nothing to
  // release.
  budget::Spend(first.size() + second.size());
  TextObject* text = Allocate(first.size() + second.size());
  if (!first.empty()) std::memcpy(text->bytes(), first.data(), first.size());
  if (!second.empty()) std::memcpy(text->bytes() + first.size(), second.data(), second.size());
  return text;
}

void TextObject::Destroy() {
  // The account is kept in a local because the member goes with the object. The size is likewise
  // read before the destructor runs, and the reference on the account is dropped last, as it may
  // be the one that keeps it alive.
  budget::Account& account = account_;
  account.Give(sizeof(TextObject) + size_);
  // The object was built by placement new in a larger raw block, so it is destroyed by hand and
  // the block returned to the plain `operator delete`.
  this->~TextObject();
  ::operator delete(static_cast<void*>(this));
  account.Detach();
}

char const* FunctionName(Object const& value) {
  if (value.kind() == Object::Kind::kFunction)
    return static_cast<FunctionObject const&>(value).header.name;
  if (value.kind() == Object::Kind::kBuiltin) return static_cast<Builtin const&>(value).name;
  // Host functions end here too: being callable doesn't mean having a name here, so callers must
  // handle null.
  return nullptr;
}

bool Object::ForeignCallable() const {
  // The cast relies on `callable()` having checked that the kind is foreign.
  return static_cast<Foreign const&>(*this).function() != nullptr;
}

namespace {

// A shared value that holds no other values, as Qn writes it.
void WriteScalar(std::ostream& stream, Quon::Value const& value, bool literal) {
  auto const* wrapper = dynamic_cast<Unwrappable const*>(&value);
  // Asked before the library's classes, so that a function exported by a Qn module prints with its
  // parameters and not as a host function. When `Own` gives null, the value is written by its
  // library class instead.
  if (Object const* own = wrapper ? wrapper->Own() : nullptr) {
    Write(stream, *own, literal);
  } else if (auto const* number = dynamic_cast<Quon::Number const*>(&value)) {
    stream << NumberText(number->GetValue());
  } else if (auto const* text = dynamic_cast<Quon::Text const*>(&value)) {
    Substring<char const> bytes = text->GetValue();
    std::string_view view(bytes.begin(), bytes.size());
    if (literal) {
      WriteQuoted(stream, view);
    } else {
      stream.write(view.data(), static_cast<std::streamsize>(view.size()));
    }
  } else if (auto const* boolean = dynamic_cast<Quon::Boolean const*>(&value)) {
    stream << (boolean->GetValue() ? "true" : "false");
  } else if (dynamic_cast<Quon::Nothing const*>(&value)) {
    stream << "nothing";
  } else if (auto const* function = dynamic_cast<Quon::Function const*>(&value)) {
    Substring<char const> name = function->GetName();
    stream << "fn " << std::string(name.begin(), name.end()) << "(...)";
  } else {
    // A value of no class known above is written as its own dump, whatever `literal` says.
    value.Insert(stream);
  }
}

// Writes what the walk meets in Qn's syntax. Items are always written as
// literals, so that texts stay told apart; the value itself as asked.
class Display final : public NestedVisitor {
 public:
  Display(std::ostream& stream, bool literal) : stream_(stream), literal_(literal) {}

  void Scalar(Cell const& cell, bool top) override {
    // The caller's choice counts only for the outermost value: with `literal` false the string a
    // prints bare, but a list holding it prints ["a"].
    bool const literal = top ? literal_ : true;
    switch (cell.kind) {
      case Cell::kNumber:
        stream_ << NumberText(cell.number);
        return;
      case Cell::kBoolean:
        stream_ << (cell.boolean ? "true" : "false");
        return;
      case Cell::kEmpty:
        stream_ << "nothing";
        return;
      // The cases above hold their value in the cell itself or hold none; the rest are written
      // through the object they point to.
      default:
        Write(stream_, *cell.object, literal);
        return;
    }
  }
  void Shared(Quon::Value const* value, bool top) override {
    if (value) {
      WriteScalar(stream_, *value, top ? literal_ : true);
    } else {
      stream_ << "nothing";
    }
  }
  void Open(bool list) override { stream_ << (list ? '[' : '{'); }
  void Separator() override { stream_ << ", "; }
  void Key(std::string_view key) override {
    WriteQuoted(stream_, key);
    stream_ << ": ";
  }
  void Close(bool list) override { stream_ << (list ? ']' : '}'); }

 private:
  // Borrowed: the stream must outlive the display, which the two functions below make for a single
  // walk.
  std::ostream& stream_;
  bool literal_;
};

}  // namespace

void WriteShared(std::ostream& stream, Quon::Value const& value, bool literal) {
  // A record is written the way JSON writes an object, its keys quoted.
  Display display(stream, literal);
  WalkNested(nullptr, &value, display);
}

void WriteNested(std::ostream& stream, Cell const& value, bool literal) {
  Display display(stream, literal);
  WalkNested(&value, nullptr, display);
}

BooleanObject const& BooleanObject::Of(bool value) {
  // Built on first use and never detached below their own reference.
  static BooleanObject const yes(true);
  static BooleanObject const no(false);
  return value ? yes : no;
}

void NumberObject::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Number", references);
  record::Text(stream, "value", NumberText(value));
}

void TextObject::Insert(std::ostream& stream) const {
  // The dump writes the raw bytes of the string through `record::Text`, without the quoting that
  // `Write` gives a literal.
  record::Header(stream, "qn::Text", references);
  record::Text(stream, "value", std::string(view()));
}

void BooleanObject::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Boolean", references);
  record::Text(stream, "value", value ? "true" : "false");
}

void FunctionObject::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Function", references);
  // For an anonymous function this is its whole printed form, such as fn(a, b).
  record::Text(stream, "name", header.name);
}

void Foreign::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Foreign", references);
  record::Open(stream, "value");
  // The host's value writes its own dump between the opening and the closing of the field, so it
  // appears nested under `value`.
  value->Insert(stream);
  record::Close(stream);
}

void Builtin::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Builtin", references);
  record::Text(stream, "name", name);
}

}  // namespace qn
