// SPDX-License-Identifier: MIT
// The walk over nested values.
#include "values/nested.h"

#include <quon/values.h>

#include <vector>

#include "support/budget.h"
#include "values/compound.h"

namespace qn {

namespace {

// One list or record being walked, and the index of its next item.
struct Level {
  // A level on the stack has exactly one of these four pointers set, and that one decides how its
  // size is read and its items are fetched.
  ListObject const* list = nullptr;
  RecordObject const* record = nullptr;
  Quon::List const* shared_list = nullptr;
  Quon::Record const* shared_record = nullptr;
  std::size_t next = 0;

  bool is_list() const { return list || shared_list; }
  // The last return takes `shared_record` as set, so this must not be called on a level with no
  // pointer set.
  std::size_t size() const {
    if (list) return list->size();
    if (record) return record->size();
    if (shared_list) return shared_list->GetSize();
    return shared_record->GetSize();
  }
};

// The host's value that a foreign cell carries, or null.
Quon::Value const* Carried(Cell const& cell) {
  if (cell.kind != Cell::kForeign) return nullptr;
  return static_cast<Foreign const&>(*cell.object).value.get();
}

}  // namespace

void WalkNested(Cell const* cell, Quon::Value const* shared, NestedVisitor& visitor) {
  std::vector<Level> levels;
  for (;;) {
    // Charged once per value, before the visitor hears of it. A throw here leaves levels that were
    // opened but never closed, so a visitor can't count on its `Close`.
    budget::Spend(sizeof(Cell));
    // A host's value inside a foreign cell is unwrapped first, so that a host's list held by a Qn
    // list is walked item by item instead of reaching `Scalar` whole.
    if (cell) {
      if (Quon::Value const* carried = Carried(*cell)) {
        cell = nullptr;
        shared = carried;
      }
    }
    Level level;
    if (cell) {
      if (cell->kind == Cell::kList) level.list = &cell->list();
      if (cell->kind == Cell::kRecord) level.record = &cell->record();
    } else if (shared) {
      level.shared_list = dynamic_cast<Quon::List const*>(shared);
      if (!level.shared_list) level.shared_record = dynamic_cast<Quon::Record const*>(shared);
    }
    if (level.list || level.record || level.shared_list || level.shared_record) {
      visitor.Open(level.is_list());
      levels.push_back(level);
    } else if (cell) {
      // The stack is empty here only for the value the walk began with, since anything nested has
      // its holder on it.
      visitor.Scalar(*cell, levels.empty());
    } else {
      visitor.Shared(shared, levels.empty());
    }
    for (;;) {
      if (levels.empty()) return;
      Level& top = levels.back();
      if (top.next < top.size()) {
        if (top.next) visitor.Separator();
        // The index moves on before the item is walked, so coming back to this level resumes at
        // the next one. For `[1, [2]]` the visitor gets Open, Scalar 1, Separator, Open, Scalar 2,
        // Close, Close.
        std::size_t const at = top.next++;
        cell = nullptr;
        shared = nullptr;
        if (top.list) {
          cell = &(*top.list)[at];
        } else if (top.record) {
          visitor.Key((*top.record)[at].key->view());
          cell = &(*top.record)[at].value;
        } else if (top.shared_list) {
          shared = top.shared_list->GetItems().begin()[at];
        } else {
          Substring<char const> const key = top.shared_record->GetKey(at);
          visitor.Key(std::string_view(key.begin(), key.size()));
          shared = top.shared_record->GetValue(at);
        }
        break;
      }
      // A finished level is closed and the loop tries its holder, which may be finished too. An
      // empty list comes here straight after its `Open`.
      visitor.Close(top.is_list());
      levels.pop_back();
    }
  }
}

}  // namespace qn
