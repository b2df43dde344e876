// SPDX-License-Identifier: MIT
// `Cell`: one Qn value as the machine holds it, in a register, a global or a
// constant. Numbers and booleans are stored in the cell itself; strings and
// functions are counted objects, and a cell that holds one owns one
// reference on it. A cell may also hold no value (a global not yet set).
//
// Strings, functions, lists, records and host values (`Foreign`) are the
// counted kinds.
//
// Cells are plain data: copying one copies the pointer, not the reference.
// Whoever copies a cell that holds an object takes a reference with
// `Retain`, and whoever drops one gives it back with `Release`.
#ifndef QN_CELL_H
#define QN_CELL_H

#include <cstdint>
#include <cstring>

#include "values/values.h"

namespace qn {

class ListObject;
class RecordObject;

struct Cell {
  Cell() = default;
  // Copies the value and the kind one at a time: a cell is often read just
  // after its parts were written, which a copy in one piece would stall on.
  Cell(Cell const& other) noexcept : kind(other.kind) {
    std::memcpy(&number, &other.number, sizeof number);
  }
  Cell& operator=(Cell const& other) noexcept {
    std::memcpy(&number, &other.number, sizeof number);
    kind = other.kind;
    return *this;
  }

  enum Kind : std::uint8_t {
    kEmpty,
    kNumber,
    kBoolean,
    kText,
    kFunction,
    kBuiltin,
    kForeign,
    kList,    // a ListObject (compound.h)
    kRecord,  // a RecordObject (compound.h)
  };

  static Cell Number(double value) {
    Cell cell;
    cell.kind = kNumber;
    cell.number = value;
    return cell;
  }
  static Cell Boolean(bool value) {
    Cell cell;
    cell.kind = kBoolean;
    cell.boolean = value;
    return cell;
  }
  // A cell for `object`, which the cell does not yet own a reference on.
  static Cell Of(Object const& object);

  // True when the cell holds a counted object.
  bool counted() const { return kind >= kText; }
  bool callable() const {
    return kind == kFunction || kind == kBuiltin || (kind == kForeign && object->callable());
  }

  TextObject const& text() const { return static_cast<TextObject const&>(*object); }
  FunctionObject const& function() const { return static_cast<FunctionObject const&>(*object); }
  Builtin const& builtin() const { return static_cast<Builtin const&>(*object); }
  // Defined in compound.h.
  ListObject const& list() const;
  RecordObject const& record() const;

  union {
    double number = 0;
    bool boolean;
    Object const* object;
  };
  Kind kind = kEmpty;
};

inline void Retain(Cell const& cell) {
  if (cell.counted()) cell.object->Attach();
}

inline void Release(Cell& cell) {
  if (cell.counted()) cell.object->Detach();
  cell.kind = Cell::kEmpty;
}

// Stores `value` in `target`, taking a reference on what it holds and
// giving back the one on what `target` held.
inline void Assign(Cell& target, Cell const& value) {
  Retain(value);
  if (target.counted()) target.object->Detach();
  target = value;
}

// Stores `value` in `target`, whose reference (if any) `target` takes over.
inline void Adopt(Cell& target, Cell const& value) {
  if (target.counted()) target.object->Detach();
  target = value;
}

inline void SetNumber(Cell& target, double value) {
  if (target.counted()) target.object->Detach();
  target.kind = Cell::kNumber;
  target.number = value;
}

inline void SetBoolean(Cell& target, bool value) {
  if (target.counted()) target.object->Detach();
  target.kind = Cell::kBoolean;
  target.boolean = value;
}

// The name of a cell's kind in messages: "num", "str", "bool", "fn", "list",
// "rec".
char const* KindName(Cell const& cell);

// An object for the value: the cell's own object, or a new number, or a
// shared boolean. One reference for the caller; null for an empty cell.
Object const* Box(Cell const& cell);

// Equality as `==` sees it: same kind and same value; lists item by item,
// records field by field whatever their order; functions by identity.
// Walks nested values with a stack of its own, counting the work against
// the deadline (may throw `OverTime`).
bool Equal(Cell const& a, Cell const& b);

// Appends the value as `print` writes it.
void AppendDisplay(std::string& out, Cell const& cell);

// Writes the value as `print` writes it.
void Write(std::ostream& stream, Cell const& cell);

}  // namespace qn

#endif  // QN_CELL_H
