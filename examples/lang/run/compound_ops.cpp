// SPDX-License-Identifier: MIT
// The machine's operations on lists and records: making them, reading
// their items, fields and slices, membership, and the updates that work in
// place on a value that the register being written holds alone.
#include <cmath>
#include <new>
#include <string>
#include <string_view>

#include "code/operators.h"
#include "front/diagnostics.h"
#include "run/machine.h"
#include "support/budget.h"
#include "values/compound.h"

namespace qn {

namespace {

// A position in a value of `size` items, read from `bound`; `end` allows
// `size` itself (a slice's bound). Throws `Fault`.
std::size_t Position(Cell const& bound, std::size_t size, bool end, char const* what) {
  if (bound.kind != Cell::kNumber) {
    throw Fault{kRuntimeType,
                std::string("an index of a ") + what + " is a number, not " + KindName(bound)};
  }
  double const value = bound.number;
  // NaN differs from its own floor and is refused here, while an infinity equals its floor and
  // goes on to the range test below.
  if (value != std::floor(value)) {
    throw Fault{kBadIndex, "index " + NumberText(value) + " is not an integer"};
  }
  // The comparison is made on doubles before any conversion, so the cast below only sees values
  // from 0 to `size`. In a list of 3, index 3 is refused for an item but taken as a slice's bound;
  // an empty value has no index that passes when `end` is false.
  if (value < 0 || value > static_cast<double>(size) ||
      (!end && value == static_cast<double>(size))) {
    throw Fault{kBadIndex,
                "index " + NumberText(value) + " is out of range for a " + what + " of " +
                    std::to_string(size) +
                    (std::string(what) == "list" ? (size == 1 ? " item" : " items")
                                                 : (size == 1 ? " character" : " characters"))};
  }
  return static_cast<std::size_t>(value);
}

// The byte where code point `index` of `text` starts (its size at the end).
std::size_t CodePointAt(std::string_view text, std::size_t index) {
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    // A byte of the form 10xxxxxx continues a code point and is not counted. For "aéb" (bytes 61
    // C3 A9 62) and index 2, the bytes at 0 and 1 use up the count, the one at 2 is skipped, and 3
    // is returned.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (index-- == 0) return at;
  }
  return at;
}

// Counts the bytes that start a code point, by the same test as `CodePointAt`, so that a position
// checked against this count is one that function can find.
std::size_t CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The cell holds the reference to the new text and has to be handed on, as the callers here do
// with `Adopt`.
Cell NewText(std::string_view bytes) {
  Cell cell;
  cell.object = TextObject::Make(bytes);
  cell.kind = Cell::kText;
  return cell;
}

// The value of `key` in `record`; throws `Fault` when it has none.
Cell const& FieldOf(RecordObject const& record, std::string_view key) {
  Cell const* found = record.Lookup(key);
  if (!found) throw Fault{kNoField, "the record has no field '" + std::string(key) + "'"};
  return *found;
}

// `value[index]`, into `target`.
void IndexInto(Cell& target, Cell const& value, Cell const& index) {
  switch (value.kind) {
    case Cell::kList: {
      ListObject const& list = value.list();
      Assign(target, list[Position(index, list.size(), false, "list")]);
      return;
    }
    case Cell::kText: {
      std::string_view const text = value.text().view();
      // Finding a code point means walking the bytes from the start, so the cost of the whole text
      // is charged before the walk.
      budget::Spend(text.size());
      std::size_t const at = CodePointAt(text, Position(index, CodePoints(text), false, "string"));
      // The inner call gives the byte length of one code point, being where the next one starts or
      // the end of the text: 2 for "éb". The new text is made before `Adopt` replaces `target`, so
      // `target` may be the very cell that holds `value`.
      Adopt(target, NewText(text.substr(at, CodePointAt(text.substr(at), 1))));
      return;
    }
    case Cell::kRecord:
      if (index.kind != Cell::kText) {
        throw Fault{kRuntimeType,
                    std::string("a record's key is a string, not ") + KindName(index)};
      }
      Assign(target, FieldOf(value.record(), index.text().view()));
      return;
    default:
      throw Fault{kRuntimeType,
                  std::string("'[]' reads a list, a string or a record, not ") + KindName(value)};
  }
}

// `value[from:to]`, into `target`; a null bound is the start or the end.
void SliceInto(Cell& target, Cell const& value, Cell const* from, Cell const* to) {
  if (value.kind == Cell::kList) {
    ListObject const& list = value.list();
    // Bounds may equal the size, so a list of 3 sliced from 3 gives an empty list and not a fault.
    std::size_t const first = from ? Position(*from, list.size(), true, "list") : 0;
    std::size_t const last = to ? Position(*to, list.size(), true, "list") : list.size();
    // Without this test `last - first` would wrap round to a huge unsigned count.
    if (first > last) throw Fault{kBadIndex, "a slice ends before it starts"};
    Adopt(target, CellOf(ListObject::Of(list.begin() + first, last - first)));
    return;
  }
  if (value.kind == Cell::kText) {
    std::string_view const text = value.text().view();
    budget::Spend(text.size());
    // Bounds count code points and are turned into byte offsets only once both are checked. In
    // "aéb" the slice 1 to 2 becomes bytes 1 to 3, the two bytes of "é".
    std::size_t const size = CodePoints(text);
    std::size_t const first = from ? Position(*from, size, true, "string") : 0;
    std::size_t const last = to ? Position(*to, size, true, "string") : size;
    if (first > last) throw Fault{kBadIndex, "a slice ends before it starts"};
    std::size_t const start = CodePointAt(text, first);
    std::size_t const stop = CodePointAt(text, last);
    Adopt(target, NewText(text.substr(start, stop - start)));
    return;
  }
  throw Fault{kRuntimeType,
              std::string("a slice is taken of a list or a string, not ") + KindName(value)};
}

bool Contains(Cell const& item, Cell const& collection) {
  switch (collection.kind) {
    case Cell::kList:
      for (Cell const& each : collection.list()) {
        if (Equal(item, each)) return true;
      }
      return false;
    case Cell::kRecord:
    case Cell::kText: {
      if (item.kind != Cell::kText) {
        throw Fault{kRuntimeType, std::string("'in' looks for a string in a ") +
                                      KindName(collection) + ", not " + KindName(item)};
      }
      if (collection.kind == Cell::kRecord) {
        // `Find` gives the record's size for a key it does not have, so any smaller index means
        // that the field is there.
        return collection.record().Find(item.text().view()) < collection.record().size();
      }
      std::string_view const text = collection.text().view();
      budget::Spend(text.size());
      // An empty string is found in every string, since `find` then gives 0.
      return text.find(item.text().view()) != std::string_view::npos;
    }
    default:
      throw Fault{kRuntimeType, std::string("'in' looks in a list, a record or a string, not ") +
                                    KindName(collection)};
  }
}

// Sets the `count` fields `fields[0]: fields[1], ...` in the record that
// `target` holds: in place when it holds the one reference, else in a copy.
void SetFields(Cell& target, Cell const* fields, std::size_t count) {
  if (target.kind != Cell::kRecord) {
    throw Fault{kRuntimeType, std::string("'with' updates a record, not ") + KindName(target)};
  }
  // Other holders of the record must not see it change, so they keep the old one and `target` gets
  // a copy, made with `count`, the most fields that the loop below can add. From here on `target`
  // holds the one reference that `Unshared` needs.
  if (!target.record().unique()) {
    Adopt(target, CellOf(RecordObject::Copy(target.record(), count)));
  }
  RecordObject& record = Unshared(target.record());
  // Keys lie at even places and values at odd ones, so two fields take the cells 0 to 3. Keys are
  // read as texts without a check; the caller must pass nothing else.
  for (std::size_t i = 0; i < count; ++i) record.Set(fields[2 * i].text(), fields[2 * i + 1]);
}

}  // namespace

void Machine::JoinLists(Instruction const& at, Proto const& proto, Cell& target, Cell const& x,
                        Cell const& y) {
  try {
    // Appending in place is right only when the result goes back to the register of `x` and nobody
    // else holds the list; otherwise another holder would see the items of `y` appear. Both
    // operands must be known to be lists before the call.
    if (&target == &x && x.list().unique()) {
      Unshared(x.list()).AppendAll(y.list());
      return;
    }
    Adopt(target, CellOf(ListObject::Join(x.list(), y.list())));
  } catch (std::bad_alloc const&) {
    OutOfMemory(&at, proto);
  } catch (OverTime const&) {
    TimeUp(&at, proto);
  }
}

void Machine::AddItem(Instruction const& at, Proto const& proto, Cell* r) {
  Cell& target = r[at.a];
  Cell const& x = r[at.b];
  Cell const& item = r[at.c];
  if (x.kind != Cell::kList) {
    // As `+` with a list of the one item: a string joined, or the fault.
    struct Held {
      Cell cell;
      // Gives the one-item list back on every way out, also when `Arithmetic` throws.
      ~Held() { Release(cell); }
    } list;
    try {
      list.cell = CellOf(ListObject::Of(&item, 1));
    } catch (std::bad_alloc const&) {
      OutOfMemory(&at, proto);
    }
    Arithmetic(at, proto, target, x, list.cell);
    return;
  }
  try {
    // The same condition as in `JoinLists`: adding to a list held only by the register being
    // written needs no copy and no one-item list.
    if (&target == &x && x.list().unique()) {
      Unshared(x.list()).Append(item);
      return;
    }
    // Made with room for the old items and the new one together.
    ListObject* joined = ListObject::Make(x.list().size() + 1);
    Cell made = CellOf(joined);
    // `made` is a plain cell that does not release itself, so a failed append has to give the list
    // back before the handlers below report it. `target` keeps its old value until `Adopt`.
    try {
      joined->AppendAll(x.list());
      joined->Append(item);
    } catch (...) {
      Release(made);
      throw;
    }
    Adopt(target, made);
  } catch (std::bad_alloc const&) {
    OutOfMemory(&at, proto);
  } catch (OverTime const&) {
    TimeUp(&at, proto);
  }
}

void Machine::Compound(Instruction const& at, Proto const& proto, Cell* r, Cell const* constants) {
  // The helpers throw without knowing where they run; the handlers at the end add the instruction
  // and its function to each failure.
  try {
    switch (at.op) {
      case Opcode::kMakeList:
        // The items are read before register `a` is replaced, so `a` may be one of them.
        Adopt(r[at.a], CellOf(ListObject::Of(r + at.b, at.c)));
        return;
      case Opcode::kExtend: {
        ListObject& list = Unshared(r[at.a].list());  // the literal's new list
        for (std::uint32_t i = 0; i < at.c; ++i) list.Append(r[at.b + i]);
        return;
      }
      case Opcode::kMakeRecord: {
        // The empty record goes into its register first, where it is owned if a later step throws,
        // and where `SetFields` finds it unshared and fills it without a copy. Register `a` must
        // therefore lie outside the `2 * c` registers from `b`, which are read afterwards.
        Cell made = CellOf(RecordObject::Make(at.c));
        Adopt(r[at.a], made);
        SetFields(r[at.a], r + at.b, at.c);
        return;
      }
      case Opcode::kWith:
        // Register `a` is both the record to update and the place of the result.
        SetFields(r[at.a], r + at.b, at.c);
        return;
      case Opcode::kIndex:
        IndexInto(r[at.a], r[at.b], r[at.c]);
        return;
      case Opcode::kSlice:
        // Bit 1 of the flags says that the start is left out, bit 2 the end. The end stays in
        // register `c + 1` even when there is no start: `value[:n]` has flags 1 and reads only `c
        // + 1`.
        SliceInto(r[at.a], r[at.b], at.flags & 1 ? nullptr : &r[at.c],
                  at.flags & 2 ? nullptr : &r[at.c + 1]);
        return;
      case Opcode::kGetField: {
        Cell const& value = r[at.b];
        std::string_view const key = constants[at.c].text().view();
        if (value.kind != Cell::kRecord) {
          throw Fault{kRuntimeType, "'." + std::string(key) + "' reads a field of a record, not " +
                                        KindName(value)};
        }
        RecordObject const& record = value.record();
        std::size_t const found = record.Find(constants[at.c].text());
        // Must not return here, as `found` would then index one past the last field; the second
        // lookup misses just as the first did.
        if (found == record.size()) FieldOf(record, key);  // throws the fault
        Assign(r[at.a], record[found].value);
        return;
      }
      case Opcode::kIn: {
        bool const found = Contains(r[at.b], r[at.c]);
        SetBoolean(r[at.a], found);
        return;
      }
      case Opcode::kForStart:
        if (r[at.a].kind != Cell::kList) {
          throw Fault{kRuntimeType,
                      std::string("'for' goes through a list, not ") + KindName(r[at.a])};
        }
        // The loop uses neighbouring registers: the list in `a` and its position, starting at 0,
        // in `a + 1`.
        SetNumber(r[at.a + 1], 0);
        // With flags set, register `a - 1` holds a list that nobody else holds, which gets room
        // for as many items as the loop's list has.
        if (at.flags) Unshared(r[at.a - 1].list()).Reserve(r[at.a].list().size());
        return;
      default:
        return;
    }
  } catch (Fault const& fault) {
    Fail(&at, proto, fault.code, fault.message);
  } catch (std::bad_alloc const&) {
    OutOfMemory(&at, proto);
  } catch (OverTime const&) {
    TimeUp(&at, proto);
  }
}

}  // namespace qn
