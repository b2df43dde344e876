// SPDX-License-Identifier: MIT
// The list and record builtins.
#include "run/list_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "code/operators.h"
#include "code/program.h"
#include "code/runner.h"
#include "front/diagnostics.h"
#include "run/builtin_support.h"
#include "run/builtins.h"
#include "support/budget.h"
#include "support/counted.h"
#include "support/counted_text.h"
#include "values/compound.h"
#include "values/values.h"

namespace qn::lists {

using builtin::Occurrences;
using builtin::Refuse;
using builtin::SetSame;
using builtin::Starts;
using builtin::TextCell;
using builtin::TooLong;
using builtin::Whole;

namespace {

// A list being made, given back unless it is handed on.
class Making {
 public:
  explicit Making(std::size_t capacity) : list_(ListObject::Make(capacity)) {}
  ~Making() {
    if (list_) list_->Detach();
  }
  Making(Making const&) = delete;
  Making& operator=(Making const&) = delete;

  ListObject& list() { return *list_; }
  // Adds `value`, whose reference the list takes over, whatever happens.
  void Adopt(Cell value) {
    try {
      list_->Append(value);
    } catch (...) {
      Release(value);
      throw;
    }
    Release(value);
  }
  void Add(Cell const& value) { list_->Append(value); }
  // Sets `result` to the list, which it now owns.
  void Give(Cell& result) {
    result = CellOf(list_);
    list_ = nullptr;
  }

 private:
  ListObject* list_;
};

// The items of `list` to change in place: only for a list that nobody else
// holds (`unique()`: the register of the call's argument holds the one
// reference), so that no one sees it change.
Cell* InPlace(ListObject const& list) { return Unshared(list).Change(); }

// The place in `list` of the item that `key` names for the builtin `name`:
// a whole number, a negative one counting from the end; `list.size()` when
// there is no such item. Refuses a key that is no number.
std::size_t ItemOf(ListObject const& list, Cell const& key, char const* name) {
  if (key.kind != Cell::kNumber) {
    throw Fault{kRuntimeType, std::string("'") + name +
                                  "' needs a number as 'key' of a list, not " + KindName(key)};
  }
  double index = Whole(key, name, "key");
  if (index < 0) index += static_cast<double>(list.size());
  if (index < 0 || index >= static_cast<double>(list.size())) return list.size();
  return static_cast<std::size_t>(index);
}

// Refuses `key`, which names no item of `list`, for the builtin `name`.
[[noreturn]] void NoItem(ListObject const& list, Cell const& key, char const* name) {
  Refuse(name, "finds no item " + NumberText(key.number) + " in a list of " +
                   std::to_string(list.size()));
}

// A cell that owns the reference it holds, given back when it goes.
class Owned {
 public:
  Owned() = default;
  explicit Owned(Cell cell) : cell_(cell) {}
  ~Owned() { Release(cell_); }
  Owned(Owned const&) = delete;
  Owned& operator=(Owned const&) = delete;
  Cell const& get() const { return cell_; }
  void Reset(Cell cell) {
    Release(cell_);
    cell_ = cell;
  }
  Cell Take() {
    Cell cell = cell_;
    cell_.kind = Cell::kEmpty;
    return cell;
  }

 private:
  Cell cell_;
};

// Makes the short texts of one split or `chars`, giving pieces that come
// again the text made the first time (texts never change, so no one can
// tell): a text of many repeated words holds each word once, as its list's
// items share it. At most `kMost` texts are remembered.
class Pieces {
 public:
  // For about `count` pieces.
  explicit Pieces(std::size_t count) {
    std::size_t slots = 4;
    while (slots < kMost * 2 && slots < count * 2) slots *= 2;
    table_.assign(slots, nullptr);
  }
  ~Pieces() {
    for (TextObject const* text : table_) {
      if (text) text->Detach();
    }
  }
  Pieces(Pieces const&) = delete;
  Pieces& operator=(Pieces const&) = delete;

  // A cell of its own reference on a text of `bytes`.
  Cell Make(std::string_view bytes) {
    if (bytes.size() > kShort) return TextCell(bytes);
    std::size_t hash = 14695981039346656037u;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211u;
    std::size_t const mask = table_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      TextObject const*& slot = table_[at];
      if (!slot) {
        Cell made = TextCell(bytes);
        if (used_ * 2 < table_.size()) {
          slot = &made.text();
          slot->Attach();
          ++used_;
        }
        return made;
      }
      if (slot->view() == bytes) {
        Cell cell = Cell::Of(*slot);
        Retain(cell);
        return cell;
      }
    }
  }

 private:
  static constexpr std::size_t kShort = 40;  // bytes of a piece looked up
  static constexpr std::size_t kMost = 4096;
  CountedVector<TextObject const*> table_;  // one reference on each
  std::size_t used_ = 0;
};

}  // namespace

void Split(Cell const* arguments, Cell& result) {
  std::string_view const text = arguments[0].text().view();
  std::string_view const separator = arguments[1].text().view();
  if (separator.empty()) Refuse("split", "cannot split at an empty string");
  budget::Spend(text.size());
  // Counted first, so that the list is made at its size at once.
  std::size_t const count = 1 + Occurrences(text, separator);
  budget::Spend(count * sizeof(Cell));
  Making made(count);
  Pieces pieces(count);
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, from)) {
    made.Adopt(pieces.Make(text.substr(from, at - from)));
    from = at + separator.size();
  }
  made.Adopt(pieces.Make(text.substr(from)));
  made.Give(result);
}

void Join(Cell const* arguments, Cell& result) {
  ListObject const& list = arguments[0].list();
  std::string_view const separator = arguments[1].text().view();
  bool const texts = std::all_of(list.begin(), list.end(),
                                 [](Cell const& item) { return item.kind == Cell::kText; });
  if (!texts) {
    // Items as `print` writes them, in a text counted as it grows.
    CountedText text(budget::Current());
    std::ostream stream(&text);
    stream.exceptions(std::ios::badbit);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) stream.write(separator.data(), static_cast<std::streamsize>(separator.size()));
      Write(stream, list[i]);
      if (text.text().size() > kMaxString) TooLong();
    }
    result = TextCell(text.text());
    return;
  }
  // Texts alone: the result is made at its size at once.
  double size = 0;
  for (Cell const& item : list) size += static_cast<double>(item.text().size());
  if (list.size() > 1) {
    size += static_cast<double>(separator.size()) * static_cast<double>(list.size() - 1);
  }
  if (size > static_cast<double>(kMaxString)) TooLong();
  auto const bytes = static_cast<std::size_t>(size);
  budget::Spend(bytes);
  result.object = TextObject::Build(bytes, [&](char* out) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out = std::copy(separator.begin(), separator.end(), out);
      std::string_view const piece = list[i].text().view();
      out = std::copy(piece.begin(), piece.end(), out);
    }
  });
  result.kind = Cell::kText;
}

void Characters(Cell const* arguments, Cell& result) {
  std::string_view const text = arguments[0].text().view();
  budget::Spend(text.size());
  std::size_t count = 0;
  for (unsigned char c : text) count += Starts(c);
  Making made(count);
  Pieces pieces(count);
  std::size_t from = 0;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || Starts(static_cast<unsigned char>(text[i]))) {
      made.Adopt(pieces.Make(text.substr(from, i - from)));
      from = i;
    }
  }
  made.Give(result);
}

void Range(Cell const* arguments, Cell& result) {
  bool const two = arguments[1].kind != Cell::kEmpty;
  double const first = two ? Whole(arguments[0], "range", "a") : 0;
  double const last = two ? Whole(arguments[1], "range", "b") : Whole(arguments[0], "range", "a");
  double const count = last > first ? last - first : 0;
  // Past any budget: refused before anything is made.
  if (count > static_cast<double>(budget::Memory() / sizeof(Cell))) throw OverBudget();
  auto const size = static_cast<std::size_t>(count);
  budget::Spend(size * sizeof(Cell));
  Making made(size);
  for (std::size_t i = 0; i < size; ++i) made.Add(Cell::Number(first + static_cast<double>(i)));
  made.Give(result);
}

void Reverse(Cell const* arguments, Cell& result) {
  Cell const& value = arguments[0];
  if (value.kind == Cell::kText) {
    std::string_view const text = value.text().view();
    budget::Spend(text.size());
    result.object = TextObject::Build(text.size(), [&](char* out) {
      std::size_t end = text.size();
      for (std::size_t i = text.size(); i-- > 0;) {
        if (i == 0 || Starts(static_cast<unsigned char>(text[i]))) {
          out = std::copy(text.data() + i, text.data() + end, out);
          end = i;
        }
      }
    });
    result.kind = Cell::kText;
    return;
  }
  ListObject const& list = value.list();
  budget::Spend(list.size() * sizeof(Cell));
  if (list.unique()) {
    std::reverse(InPlace(list), InPlace(list) + list.size());
    return SetSame(result, value);
  }
  Making made(list.size());
  for (std::size_t i = list.size(); i-- > 0;) made.Add(list[i]);
  made.Give(result);
}

void Keys(Cell const* arguments, Cell& result) {
  RecordObject const& record = arguments[0].record();
  budget::Spend(record.size() * sizeof(Cell));
  Making made(record.size());
  for (std::size_t i = 0; i < record.size(); ++i) made.Add(Cell::Of(*record[i].key));
  made.Give(result);
}

void Values(Cell const* arguments, Cell& result) {
  RecordObject const& record = arguments[0].record();
  budget::Spend(record.size() * sizeof(Cell));
  Making made(record.size());
  for (std::size_t i = 0; i < record.size(); ++i) made.Add(record[i].value);
  made.Give(result);
}

void Has(Cell const* arguments, Cell& result) {
  Cell const& key = arguments[1];
  if (arguments[0].kind == Cell::kRecord) {
    result = Cell::Boolean(key.kind == Cell::kText &&
                           arguments[0].record().Lookup(key.text().view()) != nullptr);
    return;
  }
  ListObject const& list = arguments[0].list();
  budget::Spend(list.size() * sizeof(Cell));
  result = Cell::Boolean(
      std::any_of(list.begin(), list.end(), [&key](Cell const& item) { return Equal(item, key); }));
}

void Get(Cell const* arguments, Cell& result) {
  Cell const& key = arguments[1];
  Cell const& otherwise = arguments[2];
  Cell const* found = nullptr;
  if (arguments[0].kind == Cell::kRecord) {
    if (key.kind != Cell::kText) {
      throw Fault{kRuntimeType,
                  std::string("'get' needs a string as 'key' of a record, not ") + KindName(key)};
    }
    found = arguments[0].record().Lookup(key.text().view());
    if (!found && otherwise.kind == Cell::kEmpty) {
      Refuse("get", "finds no field \"" + std::string(key.text().view().substr(0, 40)) +
                        "\" in the record");
    }
  } else {
    ListObject const& list = arguments[0].list();
    std::size_t const at = ItemOf(list, key, "get");
    if (at < list.size()) {
      found = &list[at];
    } else if (otherwise.kind == Cell::kEmpty) {
      NoItem(list, key, "get");
    }
  }
  if (!found) found = &otherwise;
  Retain(*found);
  result = *found;
}

namespace {

// `f(arguments...)` on the run in progress; the result owned.
// A host may call a builtin itself, outside any run: then a Qn function
// runs on its own interpreter's run, as a host's call of it would.
Cell Call(Cell const& function, Cell const* arguments, std::uint32_t count) {
  if (Runner* const runner = Running()) return runner->CallValue(function, arguments, count);
  if (!function.callable() || !TakesCount(*function.object, count)) {
    throw Fault{kRuntimeArgumentCount, ArityMessage(nullptr, *function.object, count)};
  }
  if (function.kind == Cell::kFunction) {
    FunctionObject const& called = function.function();
    return called.program.runner->Call(called, arguments, count);
  }
  if (function.kind == Cell::kBuiltin) {
    Cell result;
    InvokeBuiltin(function.builtin(), arguments, count, result);
    return result;
  }
  throw Fault{kRuntimeType, "a host's function is called back only while a Qn program runs"};
}

// The same, handing the references of `arguments` on (the cells are left
// empty, whatever happens).
Cell CallTaking(Cell const& function, Cell* arguments, std::uint32_t count) {
  if (Runner* const runner = Running()) return runner->CallValueTaking(function, arguments, count);
  struct Drop {
    Cell* cells;
    std::uint32_t count;
    ~Drop() {
      for (std::uint32_t i = 0; i < count; ++i) Release(cells[i]);
    }
  } const drop{arguments, count};
  return Call(function, arguments, count);
}

// Whether `a` goes before `b`: numbers by value, `nan` after every other,
// texts by their bytes. Both of the kind that `Sortable` checked.
bool Before(Cell const& a, Cell const& b) {
  if (a.kind == Cell::kNumber) {
    if (std::isnan(a.number)) return false;
    return std::isnan(b.number) || a.number < b.number;
  }
  return a.text().view() < b.text().view();
}

// Refuses `key` when it cannot be ordered with `first`, the first key.
void Sortable2(Cell const& first, Cell const& key) {
  if (key.kind != Cell::kNumber && key.kind != Cell::kText) {
    throw Fault{kRuntimeType,
                std::string("'sort' orders numbers or strings, not ") + KindName(key)};
  }
  if (key.kind != first.kind) {
    throw Fault{kRuntimeType, std::string("'sort' cannot order ") + KindName(first) + " and " +
                                  KindName(key) + " together"};
  }
}

void Sortable(Cell const* keys, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Sortable2(keys[0], keys[i]);
}

}  // namespace

void Set(Cell const* arguments, Cell& result) {
  Cell const& key = arguments[1];
  Cell const& value = arguments[2];
  if (arguments[0].kind == Cell::kRecord) {
    RecordObject const& record = arguments[0].record();
    if (key.kind != Cell::kText) {
      throw Fault{kRuntimeType,
                  std::string("'set' needs a string as 'key' of a record, not ") + KindName(key)};
    }
    if (record.unique()) {
      Unshared(record).Set(key.text(), value);
      return SetSame(result, arguments[0]);
    }
    budget::Spend(record.size() * sizeof(RecordObject::Field));
    Cell copy = CellOf(RecordObject::Copy(record, 1));
    Owned held(copy);
    Unshared(copy.record()).Set(key.text(), value);
    result = held.Take();
    return;
  }
  ListObject const& list = arguments[0].list();
  std::size_t const at = ItemOf(list, key, "set");
  if (at == list.size()) NoItem(list, key, "set");
  Cell changed = arguments[0];
  if (list.unique()) {
    Retain(changed);
  } else {
    Making made(list.size());
    for (Cell const& item : list) made.Add(item);
    made.Give(changed);
  }
  Assign(InPlace(changed.list())[at], value);
  result = changed;
}

void Sort(Cell const* arguments, Cell& result) {
  ListObject const& list = arguments[0].list();
  std::size_t const size = list.size();
  budget::Spend(size * sizeof(Cell) * 4);
  if (arguments[1].kind == Cell::kEmpty) {
    Sortable(list.begin(), size);
    // Sorted in place: the list itself when nobody else holds it, else a
    // copy.
    Cell sorted = arguments[0];
    if (list.unique()) {
      Retain(sorted);
    } else {
      Making made(size);
      for (Cell const& item : list) made.Add(item);
      made.Give(sorted);
    }
    Owned held(sorted);
    Cell* const items = InPlace(sorted.list());
    // Numbers that are equal are the same number but for 0 and -0 (every
    // nan writes the same), so only a list with both needs a stable sort.
    bool zeros[2] = {false, false};
    if (size && items[0].kind == Cell::kNumber) {
      for (std::size_t i = 0; i < size; ++i) {
        if (items[i].number == 0) zeros[std::signbit(items[i].number)] = true;
      }
    }
    if (size && items[0].kind == Cell::kNumber && !(zeros[0] && zeros[1])) {
      std::sort(items, items + size, Before);
    } else {
      std::stable_sort(items, items + size, Before);
    }
    result = held.Take();
    return;
  }
  // Each item with its key, owned.
  struct Keyed {
    Cell key;
    std::size_t at;
  };
  struct Keys {
    CountedVector<Keyed> all;
    ~Keys() {
      for (Keyed& keyed : all) Release(keyed.key);
    }
  } keys;
  keys.all.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    Cell key = Call(arguments[1], &list[i], 1);
    keys.all.push_back(Keyed{key, i});
  }
  for (std::size_t i = 0; i < size; ++i) Sortable2(keys.all[0].key, keys.all[i].key);
  std::stable_sort(keys.all.begin(), keys.all.end(),
                   [](Keyed const& a, Keyed const& b) { return Before(a.key, b.key); });
  Making made(size);
  for (Keyed const& keyed : keys.all) made.Add(list[keyed.at]);
  made.Give(result);
}

void Map(Cell const* arguments, Cell& result) {
  ListObject const& list = arguments[0].list();
  if (list.unique()) {
    // Each item is replaced by its result as soon as it is known.
    for (std::size_t i = 0; i < list.size(); ++i) {
      Cell const mapped = Call(arguments[1], &list[i], 1);
      Cell& item = InPlace(list)[i];
      Release(item);
      item = mapped;
    }
    return SetSame(result, arguments[0]);
  }
  Making made(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) made.Adopt(Call(arguments[1], &list[i], 1));
  made.Give(result);
}

void Filter(Cell const* arguments, Cell& result) {
  ListObject const& list = arguments[0].list();
  Making made(0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    Owned kept(Call(arguments[1], &list[i], 1));
    if (kept.get().kind != Cell::kBoolean) {
      throw Fault{kRuntimeType, std::string("'filter' needs a function that gives a bool, not ") +
                                    KindName(kept.get())};
    }
    if (kept.get().boolean) made.Add(list[i]);
  }
  made.Give(result);
}

void Fold(Cell const* arguments, Cell& result) {
  ListObject const& list = arguments[0].list();
  Retain(arguments[1]);
  Owned total(arguments[1]);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The running total is handed on, not kept: the function may then
    // change in place a total that nothing else holds.
    Retain(list[i]);
    Cell pair[2] = {total.Take(), list[i]};
    total.Reset(CallTaking(arguments[2], pair, 2));
  }
  result = total.Take();
}

}  // namespace qn::lists
