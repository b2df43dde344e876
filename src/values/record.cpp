// SPDX-License-Identifier: MIT
// Records: immutable maps from text keys to values, in the order the keys
// were given.
#include "object/record.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "quon/presentation.h"
#include "quon/values.h"
#include "values/release.h"

namespace Quon {

namespace {

// Records of up to this many fields are searched from the front: faster than
// a binary search at that size, and they need no index.
constexpr std::size_t kScanned = 8;

std::string_view ViewOf(std::string const& key) noexcept { return std::string_view(key); }

}  // namespace

Record::Record(Range<Field const> fields) {
  if (fields.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("Quon::Record: too many fields");
  }
  entries.reserve(fields.size());
  if (fields.size() <= kScanned) {
    for (Field const& field : fields) {
      std::string_view const key(field.key);
      auto const same = std::find_if(entries.begin(), entries.end(), [key](Entry const& entry) {
        return ViewOf(entry.key) == key;
      });
      if (same != entries.end()) {
        same->value = field.value;
      } else {
        entries.push_back(Entry{std::string(key), field.value});
      }
    }
  } else {
    // The fields' indices sorted by key, equal keys in the order given: the
    // first of each run is the field's place, the last its value.
    std::vector<std::uint32_t> sorted(fields.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    auto const key_of = [&fields](std::uint32_t i) {
      return std::string_view(fields.first[i].key);
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&key_of](std::uint32_t a, std::uint32_t b) { return key_of(a) < key_of(b); });
    // For the first field of each key, the field whose value wins; the
    // first fields themselves are kept in `sorted`, in the order of keys.
    constexpr std::uint32_t kDropped = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> place(fields.size(), kDropped);
    std::size_t kept = 0;
    for (std::size_t run = 0; run < sorted.size();) {
      std::size_t end = run + 1;
      while (end < sorted.size() && key_of(sorted[end]) == key_of(sorted[run])) ++end;
      place[sorted[run]] = sorted[end - 1];
      sorted[kept++] = sorted[run];
      run = end;
    }
    sorted.resize(kept);
    for (std::uint32_t i = 0; i < place.size(); ++i) {
      if (place[i] == kDropped) continue;
      entries.push_back(Entry{std::string(key_of(i)), fields.first[place[i]].value});
      place[i] = static_cast<std::uint32_t>(entries.size() - 1);  // now the entry it became
    }
    for (std::uint32_t& first : sorted) first = place[first];
    order = std::move(sorted);
  }
  // References last, once nothing can throw any more.
  for (Entry const& entry : entries) {
    if (entry.value) entry.value->Attach();
  }
}

Record::~Record() {
  for (Entry const& entry : entries) {
    if (entry.value) values::Release(entry.value);
  }
}

std::size_t Record::Find(Substring<char const> key) const noexcept {
  std::string_view const wanted(key);
  if (order.empty()) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (ViewOf(entries[i].key) == wanted) return i;
    }
    return entries.size();
  }
  auto const at = std::lower_bound(order.begin(), order.end(), wanted,
                                   [this](std::uint32_t index, std::string_view text) {
                                     return ViewOf(entries[index].key) < text;
                                   });
  if (at != order.end() && ViewOf(entries[*at].key) == wanted) return *at;
  return entries.size();
}

Value const* Record::Lookup(Substring<char const> key) const noexcept {
  std::size_t const index = Find(key);
  return index < entries.size() ? entries[index].value : nullptr;
}

void Record::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Record", references);
  record::Open(stream, "fields");
  for (Entry const& entry : entries) {
    stream << " {";
    stream.write(entry.key.data(), static_cast<std::streamsize>(entry.key.size()));
    stream << " {";
    if (entry.value) Formatter::Fetch(stream)->Insert(stream, *entry.value);
    stream << "}}";
  }
  record::Close(stream);
}

}  // namespace Quon
