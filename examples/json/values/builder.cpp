// SPDX-License-Identifier: MIT
// Building a document's values.
#include "values/builder.h"

#include <utility>

namespace json {

namespace {

// What each value asks of the heap, roughly: the object, and the bytes it
// keeps outside itself.
constexpr std::size_t kShortText = 15;  // held inside a std::string
constexpr std::size_t kBlock = 16;      // the allocator's own bytes per block

// An estimate, not a measurement: 15 bytes add nothing to the object and its block, while 16 bytes
// add 16 + 1 + 16 = 33 for a separate buffer.
std::size_t TextBytes(std::size_t length) {
  return sizeof(Quon::Text) + kBlock + (length > kShortText ? length + 1 + kBlock : 0);
}

}  // namespace

// Drops the references still on the stack when a parse is abandoned midway.
Builder::~Builder() {
  for (Quon::Value const* item : items_) item->Detach();
}

// Takes over the caller's reference even on failure: if the stack cannot grow, the value is
// detached before the exception goes on.
void Builder::Push(Quon::Value const* value) {
  try {
    items_.push_back(value);
  } catch (...) {
    value->Detach();
    throw;
  }
}

// The first use makes the value and pays for it; later uses pay only for a stack slot. The handle
// keeps one reference and the stack gets another.
void Builder::PushShared(Quon::Handle<Quon::Value const>& shared, Quon::Value const* (*make)()) {
  if (!shared) {
    account_.Take(sizeof(Quon::Boolean) + kBlock);
    shared = Quon::Adopt(make());
  }
  account_.Take(sizeof(Quon::Value const*));
  Push(Quon::Share(shared.get()).release());
}

void Builder::Null() {
  PushShared(null_, []() -> Quon::Value const* { return new Quon::Nothing; });
}

void Builder::Boolean(bool truth) {
  if (truth) {
    PushShared(true_, []() -> Quon::Value const* { return new Quon::Boolean(true); });
  } else {
    PushShared(false_, []() -> Quon::Value const* { return new Quon::Boolean(false); });
  }
}

void Builder::Number(double number) {
  // Charged before allocating, so going over budget throws with nothing to undo.
  account_.Take(sizeof(Quon::Number) + kBlock + sizeof(Quon::Value const*));
  Push(new Quon::Number(number));
}

void Builder::String(std::string_view bytes) {
  account_.Take(TextBytes(bytes.size()) + sizeof(Quon::Value const*));
  Push(new Quon::Text(bytes));
}

void Builder::BeginArray() {
  account_.Take(sizeof(Frame));
  // Values pushed from here on belong to this array, until EndArray cuts the stack back to this
  // size.
  frames_.push_back(Frame{items_.size(), keys_.size()});
}

void Builder::EndArray() {
  Frame const frame = frames_.back();
  std::size_t const count = items_.size() - frame.items;
  // Charging and building come before any detach, so if either throws, the items are still on the
  // stack for the destructor. With 5 items and a frame at 2, the list takes 3, and the stack ends
  // with 3 entries: the 2 older ones and the list.
  account_.Take(sizeof(Quon::List) + kBlock + count * sizeof(Quon::Value const*) + kBlock);
  Quon::Value const* const* first = items_.data() + frame.items;
  auto* list = new Quon::List(Range<Quon::Value const* const>(first, first + count));
  // The list holds its own references now.
  for (std::size_t i = frame.items; i < items_.size(); ++i) items_[i]->Detach();
  items_.resize(frame.items);
  frames_.pop_back();
  Push(list);
}

void Builder::BeginObject() {
  account_.Take(sizeof(Frame));
  frames_.push_back(Frame{items_.size(), keys_.size()});
}

void Builder::Key(std::string_view bytes) {
  account_.Take(sizeof(KeySpan) + bytes.size());
  // Stores an offset, not a pointer, because appending may move the buffer. Keys "id" and "name"
  // in an empty buffer become {0, 2} and {2, 4}.
  keys_.push_back(KeySpan{key_bytes_.size(), bytes.size()});
  key_bytes_.append(bytes);
}

void Builder::EndObject() {
  Frame const frame = frames_.back();
  std::size_t const count = items_.size() - frame.items;
  std::size_t bytes = sizeof(Quon::Record) + kBlock + count * (sizeof(std::string) + 8) + kBlock;
  if (count > 8) bytes += count * 12 + kBlock;  // its index, and what sorting it takes
  fields_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    // Key i pairs with item i of this frame, so each member needs one Key call before its value.
    // Nested objects have already removed their own keys.
    KeySpan const span = keys_[frame.keys + i];
    if (span.length > kShortText) bytes += span.length + 1 + kBlock;
    // These fields point into the key buffer, which must not change until the record is built.
    fields_.push_back(
        Quon::Record::Field{Substring<char const>(key_bytes_.data() + span.offset,
                                                  key_bytes_.data() + span.offset + span.length),
                            items_[frame.items + i]});
  }
  account_.Take(bytes);
  auto* record = new Quon::Record(
      Range<Quon::Record::Field const>(fields_.data(), fields_.data() + fields_.size()));
  for (std::size_t i = frame.items; i < items_.size(); ++i) items_[i]->Detach();
  items_.resize(frame.items);
  // An empty object has no first key to look up, and added no key bytes to cut.
  if (count > 0) key_bytes_.resize(keys_[frame.keys].offset);
  keys_.resize(frame.keys);
  frames_.pop_back();
  Push(record);
}

// Call only once the document's value is complete, as an empty stack has no last item. Popping
// hands the reference to the caller and keeps the destructor from dropping it.
Quon::Value const* Builder::Release() {
  Quon::Value const* document = items_.back();
  items_.pop_back();
  return document;
}

}  // namespace json
