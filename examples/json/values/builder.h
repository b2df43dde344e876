// SPDX-License-Identifier: MIT
// Builds the shared values of a JSON document from what the reader finds:
// objects become `Quon::Record`s (keys in document order, a repeated key's
// last value at its first place), arrays `Quon::List`s, strings
// `Quon::Text`s, numbers `Quon::Number`s, true and false `Quon::Boolean`s
// and null `Quon::Nothing`. Every value it makes is counted in the compile's
// account first.
#ifndef QUON_JSON_VALUES_BUILDER_H
#define QUON_JSON_VALUES_BUILDER_H

#include <quon/quon.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "values/account.h"

namespace json {

// A builder for `json::Reader` (front/reader.h). It holds one reference on
// every value made and not yet placed in its container, and gives them all
// back when it goes, whether or not the document was finished.
class Builder {
 public:
  explicit Builder(Account& account) noexcept : account_(account) {}
  ~Builder();
  Builder(Builder const&) = delete;
  Builder& operator=(Builder const&) = delete;

  void Null();
  void Boolean(bool truth);
  void Number(double number);
  void String(std::string_view bytes);
  void BeginArray();
  void EndArray();
  void BeginObject();
  void Key(std::string_view bytes);
  void EndObject();

  // The document's value, with one reference for the caller, once the
  // reader has read it whole; the builder holds nothing after.
  Quon::Value const* Release();

 private:
  // An open array or object: where its items (and, for an object, their
  // keys) start on the stacks.
  struct Frame {
    std::size_t items;
    std::size_t keys;
  };
  // The place of a key's bytes in `key_bytes_`.
  struct KeySpan {
    std::size_t offset;
    std::size_t length;
  };

  // Pushes `value`, whose reference the builder takes over.
  void Push(Quon::Value const* value);
  // One shared value for every null, true or false of the document.
  void PushShared(Quon::Handle<Quon::Value const>& shared, Quon::Value const* (*make)());

  Account& account_;
  std::vector<Quon::Value const*> items_;  // one reference each
  std::vector<KeySpan> keys_;              // the keys of the open objects' items
  std::string key_bytes_;
  std::vector<Frame> frames_;
  std::vector<Quon::Record::Field> fields_;  // scratch of EndObject
  Quon::Handle<Quon::Value const> null_, true_, false_;
};

}  // namespace json

#endif  // QUON_JSON_VALUES_BUILDER_H
