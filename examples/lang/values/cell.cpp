// SPDX-License-Identifier: MIT
// Cells: conversions to and from objects, equality and display.
#include "values/cell.h"

#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "support/budget.h"
#include "support/counted_text.h"
#include "values/compound.h"

namespace qn {

// Turns cells into counted objects and back, and names, compares and prints them. Numbers and
// booleans cross by value, while the other kinds keep pointing at the same object, so only `Box`
// hands out a reference and the rest read what the caller already holds. `Equal` leaves plain
// values to `SameScalar` and walks lists and records with a stack of its own. Lists, records and
// host values are printed through a stream, the simpler kinds directly.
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
    case Object::Kind::kList:
      cell.kind = kList;
      break;
    case Object::Kind::kRecord:
      cell.kind = kRecord;
      break;
    default:
      cell.kind = kForeign;
      break;
  }
  // No `Attach` here: a caller that keeps the cell must `Retain` it, and one that only reads it
  // must keep `object` alive meanwhile.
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
    case Cell::kList:
      return "list";
    case Cell::kRecord:
      return "rec";
    case Cell::kForeign:
      // The cell's kind does not tell one host value from another, so the overload for objects
      // picks the name.
      return KindName(*cell.object);
    case Cell::kEmpty:
      break;
  }
  return "nothing";
}

Object const* Box(Cell const& cell) {
  switch (cell.kind) {
    case Cell::kNumber:
      // A new object starts with one reference, which goes to the caller, so there is no `Attach`
      // as in the cases below.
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
    case Cell::kList:
    case Cell::kRecord:
      cell.object->Attach();
      return cell.object;
    case Cell::kEmpty:
      break;
  }
  return nullptr;
}

namespace {

// Equality of two values that hold no others (or the same object).
bool SameScalar(Cell const& a, Cell const& b) {
  switch (a.kind) {
    case Cell::kNumber:
      // A NaN is unequal even to itself, and 0 equals -0.
      return a.number == b.number;
    case Cell::kBoolean:
      return a.boolean == b.boolean;
    case Cell::kText:
      if (a.object == b.object) return true;
      // Charged before the bytes are compared, so that the deadline can stop a long comparison
      // before it starts; one shared string costs nothing.
      budget::Spend(a.text().size());
      return a.text().view() == b.text().view();
    default:
      return a.object == b.object;
  }
}

}  // namespace

bool Equal(Cell const& a, Cell const& b) {
  if (a.kind != b.kind) return false;
  if (a.kind != Cell::kList && a.kind != Cell::kRecord) return SameScalar(a, b);
  // A list that holds a NaN therefore equals itself, though not a separately built twin.
  if (a.object == b.object) return true;
  // The lists and records being compared, and the index of the next item of
  // each: as deep as the values nest, however many items they have.
  struct Level {
    Cell const* x;
    Cell const* y;
    std::size_t next;
  };
  std::vector<Level> levels;
  auto open = [&levels](Cell const& x, Cell const& y) {
    std::size_t const size = x.kind == Cell::kList ? x.list().size() : x.record().size();
    std::size_t const other = y.kind == Cell::kList ? y.list().size() : y.record().size();
    // Different sizes settle the answer before an item is read. For records, equal sizes are also
    // what makes the one-way lookup below enough.
    if (size != other) return false;
    levels.push_back(Level{&x, &y, 0});
    return true;
  };
  if (!open(a, b)) return false;
  while (!levels.empty()) {
    Level& level = levels.back();
    Cell const* x = nullptr;
    Cell const* y = nullptr;
    if (level.x->kind == Cell::kList) {
      ListObject const& left = level.x->list();
      if (level.next == left.size()) {
        levels.pop_back();
        continue;
      }
      x = &left[level.next];
      y = &level.y->list()[level.next];
    } else {
      RecordObject const& left = level.x->record();
      if (level.next == left.size()) {
        levels.pop_back();
        continue;
      }
      x = &left[level.next].value;
      // Keys within a record are distinct, so with equal sizes, finding each left key on the right
      // proves that both have the same keys: {a, b} against {b, c} fails at `a`.
      y = level.y->record().Lookup(left[level.next].key->view());
      if (!y) return false;
    }
    // Advanced before `open`, whose push may move the vector's storage and leave `level` dangling;
    // the parent resumes at its next item once the child is popped. `x` and `y` point into the
    // values, not into the stack, so a push does not disturb them.
    ++level.next;
    budget::Spend(sizeof(Cell));
    if (x->kind != y->kind) return false;
    if (x->kind == Cell::kList || x->kind == Cell::kRecord) {
      if (x->object != y->object && !open(*x, *y)) return false;
    } else if (!SameScalar(*x, *y)) {
      return false;
    }
  }
  return true;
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
    case Cell::kList:
    case Cell::kRecord:
    case Cell::kForeign: {
      // A list, a record or a host's value may write out far larger than it
      // is: its text is counted while it is made.
      CountedText text(budget::Current());
      std::ostream stream(&text);
      // Without this the stream would swallow an exception from its buffer and merely set badbit.
      // With it the exception reaches the caller, and `out` is still unchanged, as it is appended
      // to only afterwards.
      stream.exceptions(std::ios::badbit);
      WriteNested(stream, cell, false);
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
      // Written by length, so zero bytes pass through and a width set on the stream has no effect.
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
