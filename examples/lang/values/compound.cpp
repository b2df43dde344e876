// SPDX-License-Identifier: MIT
// Lists and records: their blocks, counted, and their destruction.
#include "values/compound.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>

#include "support/dump.h"

namespace qn {

namespace {

// Records of up to this many fields are searched; larger ones indexed.
constexpr std::size_t kSearched = 8;

// The objects whose last reference went while another was being destroyed.
struct Queue {
  // Linked through `next_` of the waiting objects themselves, so queueing one allocates nothing.
  CompoundObject* head = nullptr;
  bool draining = false;
};
Queue& Waiting() {
  static Queue queue;
  return queue;
}

std::size_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }

}  // namespace

CompoundObject::CompoundObject(Kind kind, budget::Account& account)
    : Object(kind), account_(account) {
  account_.Attach();
}

CompoundObject::~CompoundObject() = default;

// Destroys in a loop instead of by recursion. When the last reference on `[[[]]]` goes, the outer
// list's `Free` releases the middle one; that nested call finds `draining` set, queues the list
// and returns, and the outermost call takes it up next. Stack use thus does not grow with the
// nesting of lists and records.
void CompoundObject::Destroy() {
  Queue& queue = Waiting();
  next_ = queue.head;
  queue.head = this;
  if (queue.draining) return;
  queue.draining = true;
  while (CompoundObject* object = queue.head) {
    // Unlinked before `Free`, which may put other objects at the head.
    queue.head = object->next_;
    object->Free();  // may queue what it held
    // `account_` goes with the object, so the account is remembered here and its reference dropped
    // only after the delete.
    budget::Account& account = object->account_;
    delete object;
    account.Detach();
  }
  queue.draining = false;
}

template <class T>
T* CompoundObject::Create(std::size_t capacity) {
  budget::Account& account = budget::Current();
  account.Take(sizeof(T));
  T* object;
  try {
    object = new T(account);
  } catch (...) {
    account.Give(sizeof(T));
    throw;
  }
  try {
    object->Reserve(capacity);
  } catch (...) {
    // This drops the only reference, so `Free` gives back `sizeof(T)`; a `Give` as in the catch
    // above would return it twice.
    object->Detach();
    throw;
  }
  return object;
}

// `bytes` must not be below `held`, since the difference is unsigned; both `Reserve` methods
// return early in that case. The old block is left alone until the new one exists, so a throw
// leaves the object as it was.
void* CompoundObject::Regrow(void* block, std::size_t used, std::size_t held, std::size_t bytes) {
  Take(bytes - held);
  void* grown;
  try {
    grown = ::operator new(bytes);
  } catch (...) {
    Give(bytes - held);
    throw;
  }
  // The items move with their references, so nothing is retained. On a first growth `used` is 0
  // and `block` is null.
  if (used) std::memcpy(grown, block, used);
  ::operator delete(block);
  return grown;
}

ListObject* ListObject::Make(std::size_t capacity) { return Create<ListObject>(capacity); }

ListObject* ListObject::Of(Cell const* items, std::size_t count) {
  ListObject* list = Make(count);
  budget::Spend(count * sizeof(Cell));
  for (std::size_t i = 0; i < count; ++i) {
    Retain(items[i]);
    list->items_[i] = items[i];
  }
  list->size_ = count;
  return list;
}

ListObject* ListObject::Join(ListObject const& first, ListObject const& second) {
  // Room for both lists at once, so neither append has to regrow the block.
  ListObject* list = Make(first.size_ + second.size_);
  try {
    list->AppendAll(first);
    list->AppendAll(second);
  } catch (...) {
    list->Detach();
    throw;
  }
  return list;
}

void ListObject::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // Keeps `capacity * sizeof(Cell)` from wrapping round; with cells of 16 bytes the limit is 2^36
  // items.
  if (capacity > (std::size_t{1} << 40) / sizeof(Cell)) throw OverBudget();
  items_ = static_cast<Cell*>(
      Regrow(items_, size_ * sizeof(Cell), capacity_ * sizeof(Cell), capacity * sizeof(Cell)));
  capacity_ = capacity;
}

void ListObject::Grow(Cell const& value) {
  origin.reset();
  // Capacity runs 0, 4, 8, 16 and so on. Room is made before `Retain`, so a refused growth takes
  // no reference.
  if (size_ == capacity_) Reserve(std::max<std::size_t>(4, capacity_ * 2));
  Retain(value);
  items_[size_++] = value;
}

void ListObject::AppendAll(ListObject const& other) {
  origin.reset();
  std::size_t const count = other.size_;
  // Grows by at least half: a full list of 8 that gains 2 items gets room for max(10, 12) = 12.
  if (size_ + count > capacity_) Reserve(std::max(size_ + count, capacity_ + capacity_ / 2));
  budget::Spend(count * sizeof(Cell));
  // `other` may be this list: its items are read by index, and they stay
  // where they are since the room was made first.
  for (std::size_t i = 0; i < count; ++i) {
    Cell const item = other.items_[i];
    Retain(item);
    items_[size_ + i] = item;
  }
  size_ += count;
}

void ListObject::Free() noexcept {
  origin.reset();
  for (std::size_t i = 0; i < size_; ++i) Release(items_[i]);
  ::operator delete(static_cast<void*>(items_));
  // Matches what `Create` took for the object and `Regrow` for the items.
  Give(sizeof(ListObject) + capacity_ * sizeof(Cell));
  items_ = nullptr;
  size_ = capacity_ = 0;
}

void ListObject::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::List", references);
  record::Number(stream, "size", size_);
}

RecordObject* RecordObject::Make(std::size_t capacity) { return Create<RecordObject>(capacity); }

RecordObject* RecordObject::Copy(RecordObject const& from, std::size_t more) {
  RecordObject* record = Make(from.size_ + more);
  budget::Spend(from.size_ * sizeof(Field));
  for (std::size_t i = 0; i < from.size_; ++i) {
    Field const& field = from.fields_[i];
    field.key->Attach();
    Retain(field.value);
    record->fields_[i] = field;
  }
  // Set before `Index`, which reads it, and so that `Free` releases the copied fields if `Index`
  // throws.
  record->size_ = from.size_;
  record->origin = from.origin;
  try {
    record->Index();
  } catch (...) {
    record->Detach();
    throw;
  }
  return record;
}

void RecordObject::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // The index stores a field's position plus one in 32 bits, which this limit keeps within range.
  if (capacity > (std::size_t{1} << 31)) throw OverBudget();
  fields_ = static_cast<Field*>(
      Regrow(fields_, size_ * sizeof(Field), capacity_ * sizeof(Field), capacity * sizeof(Field)));
  capacity_ = capacity;
}

// Builds the index anew, when the record has outgrown a search or its
// index is more than half full.
void RecordObject::Index() {
  if (size_ <= kSearched) return;
  if (index_ && size_ * 2 <= mask_ + 1) return;
  // A power of two, so that `mask_` can replace a division, and at least four times the fields: 9
  // fields need 36 and get 64 places, which serve up to 32 fields; the 33rd brings 256.
  std::size_t places = 16;
  while (places < size_ * 4) places *= 2;
  std::size_t const bytes = places * sizeof(std::uint32_t);
  Take(bytes);
  auto* index = static_cast<std::uint32_t*>(::operator new(bytes, std::nothrow));
  if (!index) {
    Give(bytes);
    throw std::bad_alloc();
  }
  std::memset(index, 0, bytes);
  // The old index goes only now, so a failure above leaves it in use.
  if (index_) {
    ::operator delete(static_cast<void*>(index_));
    Give((mask_ + 1) * sizeof(std::uint32_t));
  }
  index_ = index;
  mask_ = places - 1;
  for (std::size_t i = 0; i < size_; ++i) {
    std::size_t at = Hash(fields_[i].key->view()) & mask_;
    while (index_[at]) at = (at + 1) & mask_;
    // Position plus one, because 0 marks an empty place.
    index_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

// Returns the field's position, or `size_` when there is none.
std::size_t RecordObject::Find(std::string_view key) const {
  if (!index_) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (fields_[i].key->view() == key) return i;
    }
    return size_;
  }
  // Probes onward from the key's hash and stops at the first empty place; there is one, as the
  // index is kept at most half full.
  for (std::size_t at = Hash(key) & mask_; index_[at]; at = (at + 1) & mask_) {
    std::size_t const field = index_[at] - 1;
    if (fields_[field].key->view() == key) return field;
  }
  return size_;
}

std::size_t RecordObject::Find(TextObject const& key) const {
  if (!index_) {
    // A key that is the same object is found without comparing text; an equal key in another
    // object needs the second pass.
    for (std::size_t i = 0; i < size_; ++i) {
      if (fields_[i].key == &key) return i;
    }
    return Find(key.view());
  }
  std::string_view const view = key.view();
  for (std::size_t at = Hash(view) & mask_; index_[at]; at = (at + 1) & mask_) {
    std::size_t const field = index_[at] - 1;
    if (fields_[field].key == &key || fields_[field].key->view() == view) return field;
  }
  return size_;
}

void RecordObject::Set(TextObject const& key, Cell const& value) {
  origin.reset();
  std::size_t const at = Find(key);
  if (at < size_) {
    Assign(fields_[at].value, value);
    return;
  }
  if (size_ == capacity_) Reserve(std::max<std::size_t>(4, capacity_ * 2));
  // Without an index, the ninth field builds one; with 64 places, the 33rd field enlarges it.
  if (index_ ? (size_ + 1) * 2 > mask_ + 1 : size_ + 1 > kSearched) {
    // The index grows first, so that a refused growth leaves the record as it was.
    ++size_;
    // `Index` reads only the key, so the field is put in provisionally and no reference is taken
    // until nothing more can throw.
    fields_[size_ - 1] = Field{&key, Cell()};
    try {
      Index();
    } catch (...) {
      --size_;
      throw;
    }
    // Back to the old count, so that the steps below are the same whether or not the index was
    // rebuilt.
    --size_;
  }
  key.Attach();
  Retain(value);
  fields_[size_] = Field{&key, value};
  if (index_) {
    std::size_t place = Hash(key.view()) & mask_;
    // The index may already hold the new field (when it was just built).
    while (index_[place] && index_[place] != size_ + 1) place = (place + 1) & mask_;
    index_[place] = static_cast<std::uint32_t>(size_ + 1);
  }
  ++size_;
}

void RecordObject::Free() noexcept {
  origin.reset();
  for (std::size_t i = 0; i < size_; ++i) {
    fields_[i].key->Detach();
    Release(fields_[i].value);
  }
  ::operator delete(static_cast<void*>(fields_));
  std::size_t bytes = sizeof(RecordObject) + capacity_ * sizeof(Field);
  if (index_) {
    ::operator delete(static_cast<void*>(index_));
    bytes += (mask_ + 1) * sizeof(std::uint32_t);
  }
  Give(bytes);
  fields_ = nullptr;
  index_ = nullptr;
  size_ = capacity_ = 0;
}

void RecordObject::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Record", references);
  record::Number(stream, "size", size_);
}

}  // namespace qn
