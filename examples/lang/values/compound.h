// SPDX-License-Identifier: MIT
// Qn's lists and records: counted objects that hold cells. Both are
// immutable as the program sees them; the machine changes one in place only
// while it holds the one reference on it (`unique()`), which no one else can
// then observe. Every block they hold is counted in the account in force
// when they were made (budget.h), and given back to it when they go; a
// growth past the budget throws `OverBudget`, changing nothing.
//
// Destroying one that holds others of any depth takes a flat native stack:
// a list or record whose last reference goes while another is being
// destroyed waits in a queue instead of being destroyed inside it.
//
//   ListObject* list = ListObject::Make(2);   // one reference for the caller
//   list->Append(Cell::Number(1));            // only while list->unique()
//   Unshared(cell.list()).Append(item);       // the same, through a cell
//   RecordObject* record = RecordObject::Make(1);
//   record->Set(*key, Cell::Number(2));       // key: a TextObject
#ifndef QN_COMPOUND_H
#define QN_COMPOUND_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/budget.h"
#include "values/cell.h"
#include "values/values.h"

namespace qn {

// What lists and records share: the account that counts them, and their
// place in the queue of objects waiting to be destroyed.
class CompoundObject : public Object {
 public:
  // True when the caller's reference is the only one.
  bool unique() const { return references == 1; }
  void Destroy() final;

 protected:
  CompoundObject(Kind kind, budget::Account& account);
  ~CompoundObject() override;
  // Gives back the references held and the blocks; never throws.
  virtual void Free() noexcept = 0;
  // Counts `bytes` more in the object's account (throws `OverBudget`), or
  // fewer.
  void Take(std::size_t bytes) { account_.Take(bytes); }
  void Give(std::size_t bytes) noexcept { account_.Give(bytes); }
  // Moves the first `used` bytes of `block` (a block of `held` bytes, or
  // null) to a new block of `bytes`, counting the difference in the
  // account, and frees `block`. Throws `OverBudget` or `std::bad_alloc`
  // leaving `block` and the account as they were.
  void* Regrow(void* block, std::size_t used, std::size_t held, std::size_t bytes);
  // A new `T` counted in the current account, with room for `capacity`;
  // one reference for the caller. Throws `OverBudget`, leaving nothing.
  template <class T>
  static T* Create(std::size_t capacity);

 private:
  budget::Account& account_;  // that counts the object; one reference on it
  CompoundObject* next_ = nullptr;
};

// A list of cells, each holding its own reference.
class ListObject final : public CompoundObject {
 public:
  // A new empty list with room for `capacity` items; one reference for the
  // caller.
  static ListObject* Make(std::size_t capacity);
  // A new list of `count` cells from `items` (each retained).
  static ListObject* Of(Cell const* items, std::size_t count);
  // A new list of the items of `first` followed by those of `second`.
  static ListObject* Join(ListObject const& first, ListObject const& second);

  std::size_t size() const { return size_; }
  Cell const& operator[](std::size_t at) const { return items_[at]; }
  Cell const* begin() const { return items_; }
  Cell const* end() const { return items_ + size_; }

  // Adds `value` (retained) at the end; only on a list the caller holds
  // alone, or one not yet shared. Throws `OverBudget` past the budget.
  void Append(Cell const& value) {
    if (size_ < capacity_ && !origin) {
      Retain(value);
      items_[size_++] = value;
      return;
    }
    Grow(value);
  }
  // Makes room for `capacity` items in all, so that appending up to there
  // takes no growth; the same rules. Throws `OverBudget` past the budget.
  void Reserve(std::size_t capacity);
  // Adds the items of `other` (each retained); the same rules. `other` may
  // be this list.
  void AppendAll(ListObject const& other);

  // The items, to change in place; the same rules. The list no longer
  // stands for the host's list it was made from.
  Cell* Change() {
    origin.reset();
    return items_;
  }

  // Writes `class` ("qn::List"), `references` and `size`.
  void Insert(std::ostream& stream) const override;

  // The host's list this one was made from, while it has the same items
  // (a change in place forgets it): it goes back to the host as itself.
  Quon::Handle<Quon::Value const> origin;

 private:
  friend class CompoundObject;
  explicit ListObject(budget::Account& account) : CompoundObject(Kind::kList, account) {}
  // `Append` when the list is full or stands for a host's list.
  void Grow(Cell const& value);
  void Free() noexcept override;

  Cell* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A record: fields in the order their keys were first given, each a text
// key and a value. A key is found in constant time on average.
class RecordObject final : public CompoundObject {
 public:
  struct Field {
    TextObject const* key;  // one reference
    Cell value;             // one reference
  };

  // A new empty record with room for `capacity` fields; one reference for
  // the caller.
  static RecordObject* Make(std::size_t capacity);
  // A new record with the fields of `record`, and room for `more`.
  static RecordObject* Copy(RecordObject const& record, std::size_t more);

  std::size_t size() const { return size_; }
  Field const& operator[](std::size_t at) const { return fields_[at]; }
  // The index of the field of `key`, or `size()` when there is none.
  std::size_t Find(std::string_view key) const;
  // The same for a key given as a string object: the very object that
  // keys a field (a literal's, most often) is found without comparing bytes.
  std::size_t Find(TextObject const& key) const;
  // The value of `key`, or null.
  Cell const* Lookup(std::string_view key) const {
    std::size_t const at = Find(key);
    return at == size_ ? nullptr : &fields_[at].value;
  }

  // Sets the field of `key` to `value` (both retained): in place when the
  // key is there, else at the end. Only on a record the caller holds alone,
  // or one not yet shared. Throws `OverBudget` past the budget.
  void Set(TextObject const& key, Cell const& value);

  // Writes `class` ("qn::Record"), `references` and `size`.
  void Insert(std::ostream& stream) const override;

  // The host's record this one was made from, while it has the same fields.
  Quon::Handle<Quon::Value const> origin;

 private:
  friend class CompoundObject;
  explicit RecordObject(budget::Account& account) : CompoundObject(Kind::kRecord, account) {}
  void Reserve(std::size_t capacity);
  void Index();
  void Free() noexcept override;

  Field* fields_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // Open addressing over the field indices plus one (0 is a free place),
  // for records of more than a few fields; `mask_ + 1` places.
  std::uint32_t* index_ = nullptr;
  std::size_t mask_ = 0;
};

inline ListObject const& Cell::list() const { return static_cast<ListObject const&>(*object); }
inline RecordObject const& Cell::record() const {
  return static_cast<RecordObject const&>(*object);
}

// The list or record that the caller holds the only reference on, to
// change in place: only while `unique()` (as for one just made and not yet
// shared), since then no one else can see it change. Whatever else holds a
// reference must get a copy instead.
//
//   if (cell.list().unique()) Unshared(cell.list()).Append(item);
inline ListObject& Unshared(ListObject const& list) { return const_cast<ListObject&>(list); }
inline RecordObject& Unshared(RecordObject const& record) {
  return const_cast<RecordObject&>(record);
}

// A cell that holds `object`, whose reference the cell takes over.
inline Cell CellOf(ListObject* object) {
  Cell cell;
  cell.kind = Cell::kList;
  cell.object = object;
  return cell;
}
inline Cell CellOf(RecordObject* object) {
  Cell cell;
  cell.kind = Cell::kRecord;
  cell.object = object;
  return cell;
}

}  // namespace qn

#endif  // QN_COMPOUND_H
