// SPDX-License-Identifier: MIT
// The table of builtins and the bodies of the first ones.
#include "run/builtins.h"

#include <cmath>
#include <cstring>
#include <string>

#include "code/operators.h"
#include "front/diagnostics.h"
#include "run/json_text.h"
#include "run/list_builtins.h"
#include "run/text_builtins.h"
#include "support/budget.h"
#include "support/counted_text.h"
#include "values/cell.h"
#include "values/compound.h"
#include "values/types.h"
#include "values/values.h"

namespace qn {

namespace {

// The length of a string in characters (code points), of a list in items,
// of a record in fields.
void Length(Cell const* arguments, Cell& result) {
  Cell const& value = arguments[0];
  if (value.kind == Cell::kList) {
    result = Cell::Number(static_cast<double>(value.list().size()));
  } else if (value.kind == Cell::kRecord) {
    result = Cell::Number(static_cast<double>(value.record().size()));
  } else {
    text::Length(arguments, result);
  }
}

// Any value as `print` writes it.
void Show(Cell const* arguments, Cell& result) {
  Cell const& value = arguments[0];
  if (value.kind == Cell::kText) {
    // The result is the same text object, not a copy. Assigning a cell copies only the pointer, so
    // without this the argument and the result would both release one reference.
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
  // A stream swallows what its buffer throws and only sets badbit. With badbit in the exception
  // mask it rethrows, so a failure while `text` grows reaches the caller instead of leaving a JSON
  // text cut short.
  stream.exceptions(std::ios::badbit);
  WriteJson(stream, arguments[0]);
  result.object = TextObject::Make(text.text());
  result.kind = Cell::kText;
}

void Floor(Cell const* arguments, Cell& result) {
  // Rounds towards minus infinity, so -1.5 gives -2. The body can read `number` unchecked because
  // `KindBit` gives the number bit to a `Cell::kNumber` alone, and `InvokeBuiltin` has tested it.
  result = Cell::Number(std::floor(arguments[0].number));
}

void SquareRoot(Cell const* arguments, Cell& result) {
  // A negative number raises no fault: the result is NaN.
  result = Cell::Number(std::sqrt(arguments[0].number));
}

// The builtins, in the order of the table.
enum class Id : unsigned {
  // The order must match `kTable`: a new builtin goes at the same position in both, or
  // `WellFormed` stops the build.
  kLen,
  kStr,
  kFloor,
  kSqrt,
  kJson,
  kSlice,
  kFind,
  kReplace,
  kTrim,
  kUpper,
  kLower,
  kOrd,
  kChr,
  kNum,
  kFixed,
  kSplit,
  kJoin,
  kChars,
  kRange,
  kReverse,
  kKeys,
  kValues,
  kHas,
  kGet,
  kSet,
  kMap,
  kFilter,
  kFold,
  kSort,
};

struct Entry {
  Id id;
  char const* name;
  // The braces after the result kind are `calls`: for each argument, how many arguments the
  // builtin passes when it calls it back, 0 when it does not. `fold` has {0, 0, 2}, so its third
  // argument must accept two.
  BuiltinShape shape;
  Builtin::Body body;
};

using namespace takes;
// Result kinds are `Type::Base` values, while the argument kinds in the table are `takes` bits
// that can be joined with |. Builtins that make lists, such as `split` and `keys`, are declared as
// `kAnything`.
constexpr Type::Base kNumber = Type::kNum;
constexpr Type::Base kText = Type::kStr;
constexpr Type::Base kAnything = Type::kAny;

// Each builtin: its name, the fewest and most arguments it takes, their
// names and kinds, the kind of its result, and its body.
constexpr Entry kTable[] = {
    {Id::kLen, "len", {1, 1, {"s"}, {kStr | kList | kRecord}, kNumber, {}, "a string"}, Length},
    {Id::kStr, "str", {1, 1, {"x"}, {kAny}, kText}, Show},
    {Id::kFloor, "floor", {1, 1, {"x"}, {kNum}, kNumber}, Floor},
    {Id::kSqrt, "sqrt", {1, 1, {"x"}, {kNum}, kNumber}, SquareRoot},
    {Id::kJson, "json", {1, 1, {"x"}, {kAny}, kText}, Json},
    {Id::kSlice, "slice", {2, 3, {"s", "start", "end"}, {kStr, kNum, kNum}, kText}, text::Slice},
    {Id::kFind, "find", {2, 2, {"s", "part"}, {kStr, kStr}, kNumber}, text::Find},
    {Id::kReplace,
     "replace",
     {3, 3, {"s", "old", "new"}, {kStr, kStr, kStr}, kText},
     text::Replace},
    {Id::kTrim, "trim", {1, 1, {"s"}, {kStr}, kText}, text::Trim},
    {Id::kUpper, "upper", {1, 1, {"s"}, {kStr}, kText}, text::Upper},
    {Id::kLower, "lower", {1, 1, {"s"}, {kStr}, kText}, text::Lower},
    {Id::kOrd, "ord", {1, 1, {"s"}, {kStr}, kNumber}, text::Ordinal},
    {Id::kChr, "chr", {1, 1, {"n"}, {kNum}, kText}, text::Character},
    {Id::kNum, "num", {1, 1, {"s"}, {kStr}, kNumber}, text::Number},
    {Id::kFixed, "fixed", {2, 2, {"x", "digits"}, {kNum, kNum}, kText}, text::Fixed},
    {Id::kSplit, "split", {2, 2, {"s", "sep"}, {kStr, kStr}, kAnything}, lists::Split},
    {Id::kJoin, "join", {2, 2, {"xs", "sep"}, {kList, kStr}, kText}, lists::Join},
    {Id::kChars, "chars", {1, 1, {"s"}, {kStr}, kAnything}, lists::Characters},
    {Id::kRange, "range", {1, 2, {"a", "b"}, {kNum, kNum}, kAnything}, lists::Range},
    {Id::kReverse, "reverse", {1, 1, {"xs"}, {kList | kStr}, kAnything}, lists::Reverse},
    {Id::kKeys, "keys", {1, 1, {"r"}, {kRecord}, kAnything}, lists::Keys},
    {Id::kValues, "values", {1, 1, {"r"}, {kRecord}, kAnything}, lists::Values},
    {Id::kHas, "has", {2, 2, {"xs", "key"}, {kList | kRecord, kAny}, Type::kBool}, lists::Has},
    {Id::kGet,
     "get",
     {2, 3, {"xs", "key", "default"}, {kList | kRecord, kAny, kAny}, kAnything},
     lists::Get},
    {Id::kSet,
     "set",
     {3, 3, {"xs", "key", "value"}, {kList | kRecord, kAny, kAny}, kAnything},
     lists::Set},
    {Id::kMap, "map", {2, 2, {"xs", "f"}, {kList, kFn}, kAnything, {0, 1}}, lists::Map},
    {Id::kFilter, "filter", {2, 2, {"xs", "f"}, {kList, kFn}, kAnything, {0, 1}}, lists::Filter},
    {Id::kFold,
     "fold",
     {3, 3, {"xs", "init", "f"}, {kList, kAny, kFn}, kAnything, {0, 0, 2}},
     lists::Fold},
    {Id::kSort, "sort", {1, 2, {"xs", "key"}, {kList, kFn}, kAnything, {0, 1}}, lists::Sort},
};

// Runs at compile time through the `static_assert` below, so a malformed table never builds.
constexpr bool WellFormed() {
  unsigned next = 0;
  for (Entry const& entry : kTable) {
    if (static_cast<unsigned>(entry.id) != next++) return false;
    BuiltinShape const& shape = entry.shape;
    if (shape.least > shape.most || shape.most > BuiltinShape::kMost) return false;
    for (unsigned i = 0; i < BuiltinShape::kMost; ++i) {
      // Each slot below `most` needs both a name and kinds, and a slot from `most` on must not
      // have both. For `slice`, with `most` 3, slots 0 to 2 must be filled.
      if ((i < shape.most) != (shape.parameters[i] != nullptr && shape.takes[i] != 0)) return false;
      // A function called back is a function and nothing else.
      if (shape.calls[i] && shape.takes[i] != takes::kFn) return false;
    }
    for (Entry const& other : kTable) {
      if (&other != &entry && std::string_view(other.name) == entry.name) return false;
    }
  }
  return true;
}
static_assert(WellFormed(),
              "one entry for each builtin, in the order of Id, each name once, each argument "
              "named and with its kinds, each function called back taking functions alone");

// The `takes` bit of the kind of a host's value.
std::uint16_t ForeignBit(Object const& value) {
  // A host's function, list or record passes wherever Qn's own would. A host's value of another
  // kind gets `kOther`, so an argument that takes only numbers refuses it.
  std::string_view const kind = KindName(value);
  if (kind == "fn") return takes::kFn;
  if (kind == "list") return takes::kList;
  if (kind == "rec") return takes::kRecord;
  return takes::kOther;
}

// The `takes` bit of the kind of `cell`.
std::uint16_t KindBit(Cell const& cell) {
  // By `Cell::Kind`; a host's value is looked at.
  static constexpr std::uint16_t kBits[] = {
      takes::kOther, takes::kNum, takes::kBool, takes::kStr,    takes::kFn,
      takes::kFn,    0,           takes::kList, takes::kRecord,
  };
  // `kBits` is indexed by the kind's number, so renumbering the kinds would silently give wrong
  // bits. The 0 at index 6 is never read, since foreign cells return before the lookup.
  static_assert(Cell::kEmpty == 0 && Cell::kNumber == 1 && Cell::kBoolean == 2 &&
                    Cell::kText == 3 && Cell::kFunction == 4 && Cell::kBuiltin == 5 &&
                    Cell::kForeign == 6 && Cell::kList == 7 && Cell::kRecord == 8,
                "one bit for each kind of cell, in the order of Cell::Kind");
  if (cell.kind == Cell::kForeign) return ForeignBit(*cell.object);
  return cell.kind < sizeof kBits / sizeof *kBits ? kBits[cell.kind] : takes::kOther;
}

// The type text of a builtin's binding: "fn(2)", or "fn(2..3)" for one with
// optional arguments, which the check phase reads as "any" (it knows the
// builtin itself from its shape).
std::string TypeText(BuiltinShape const& shape) {
  if (shape.least == shape.most) return Type::Fn(shape.most).Text();
  return "fn(" + std::to_string(shape.least) + ".." + std::to_string(shape.most) + ")";
}

}  // namespace

// Checks each given argument against the shape, then calls the body, so the bodies need not repeat
// these tests. A builtin without a shape is called unchecked. `count` must not exceed `kMost`, the
// size of `given`.
void InvokeBuiltin(Builtin const& builtin, Cell const* arguments, unsigned count, Cell& result) {
  BuiltinShape const* const shape = builtin.shape;
  if (!shape) return builtin.call(arguments, result);
  for (unsigned i = 0; i < count; ++i) {
    Cell const& argument = arguments[i];
    // `KindBit` gives one bit and `takes` is a mask. For `len`, a number's bit is not among
    // string, list and record, so the result is 0 and the call faults before the body runs.
    if (!(shape->takes[i] & KindBit(argument))) {
      throw Fault{kRuntimeType, ArgumentMessage(builtin, i, KindName(argument))};
    }
    // Reading `argument.object` is valid here: `WellFormed` lets `calls` be set only where `takes`
    // is functions alone, and the test above has passed.
    if (shape->calls[i] && !TakesCount(*argument.object, shape->calls[i])) {
      throw Fault{kRuntimeType, CallbackMessage(builtin, i, Arity(*argument.object))};
    }
  }
  if (count == builtin.arity) return builtin.call(arguments, result);
  // With optional arguments left out, the body still gets a full array, so it can look at a
  // missing argument's cell without reading past the caller's.
  Cell given[BuiltinShape::kMost];  // borrowed: the caller's hold the references
  for (unsigned i = 0; i < count; ++i) given[i] = arguments[i];
  builtin.call(given, result);
}

Quon::Environment* NewBuiltins() {
  auto environment = Quon::Adopt(Quon::NewDefaultEnvironment());
  for (Entry const& entry : kTable) {
    // `kTable` has static storage, so the names and shapes in it outlast every builtin made from
    // them.
    auto const builtin = Quon::Adopt(new Builtin(entry.name, entry.shape, entry.body));
    environment->AddValue(Quon::Signature(entry.name, TypeText(entry.shape), "core"),
                          builtin.get());
  }
  // Passes the handle's reference to the caller, who must detach it. Until here the handle would
  // drop the environment if an addition threw.
  return environment.release();
}

}  // namespace qn
