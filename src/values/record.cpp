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
#include "values/nesting.h"
#include "values/release.h"

namespace Quon {

namespace {

// Records of up to this many fields are searched from the front: faster than
// a binary search at that size, and they need no index.
constexpr std::size_t kScanned = 8;

constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();

}  // namespace

Record::Record(Range<Field const> fields) {
  if (fields.size() > kMost) throw std::length_error("Quon::Record: too many fields");
  auto const key_of = [&fields](std::size_t i) { return std::string_view(fields.first[i].key); };
  // For the first field of each key, the field whose value wins; for the
  // others, `kDropped`.
  constexpr std::uint32_t kDropped = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t few[kScanned];  // small records need no allocation for it
  std::vector<std::uint32_t> many;
  if (fields.size() > kScanned) many.resize(fields.size());
  std::uint32_t* const winner = many.empty() ? few : many.data();
  std::fill(winner, winner + fields.size(), kDropped);
  std::vector<std::uint32_t> sorted;
  if (fields.size() <= kScanned) {
    for (std::uint32_t i = 0; i < fields.size(); ++i) {
      std::uint32_t first = 0;
      while (first < i && (winner[first] == kDropped || key_of(first) != key_of(i))) ++first;
      winner[first] = i;
    }
  } else {
    // The fields' indices sorted by key, equal keys in the order given: the
    // first of each run is the field's place, the last its value. The first
    // of each run stay in `sorted`, in the order of keys.
    sorted.resize(fields.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    // Equal keys by index: a stable order without the buffer (and the
    // silent fallback when it cannot be had) of std::stable_sort.
    std::sort(sorted.begin(), sorted.end(), [&key_of](std::uint32_t a, std::uint32_t b) {
      int const order = key_of(a).compare(key_of(b));
      return order < 0 || (order == 0 && a < b);
    });
    std::size_t kept = 0;
    for (std::size_t run = 0; run < sorted.size();) {
      std::size_t end = run + 1;
      while (end < sorted.size() && key_of(sorted[end]) == key_of(sorted[run])) ++end;
      winner[sorted[run]] = sorted[end - 1];
      sorted[kept++] = sorted[run];
      run = end;
    }
    sorted.resize(kept);
  }
  std::size_t count = 0;
  for (std::uint32_t i = 0; i < fields.size(); ++i) count += winner[i] != kDropped;
  record_entries.reserve(count);
  for (std::uint32_t i = 0; i < fields.size(); ++i) {
    if (winner[i] == kDropped) continue;
    record_entries.push_back(Entry{std::string(key_of(i)), fields.first[winner[i]].value});
    winner[i] = static_cast<std::uint32_t>(record_entries.size() - 1);  // now the entry it became
  }
  for (std::uint32_t& first : sorted) first = winner[first];
  record_order = std::move(sorted);
  // References last, once nothing can throw any more.
  for (Entry const& entry : record_entries) {
    if (entry.value) entry.value->Attach();
  }
}

Record::~Record() {
  for (Entry const& entry : record_entries) {
    if (entry.value) values::Release(entry.value);
  }
}

std::size_t Record::Find(Substring<char const> key) const noexcept {
  std::string_view const wanted(key);
  auto const key_at = [this](std::size_t index) {
    return std::string_view(record_entries[index].key);
  };
  if (record_order.empty()) {
    for (std::size_t i = 0; i < record_entries.size(); ++i) {
      if (key_at(i) == wanted) return i;
    }
    return record_entries.size();
  }
  auto const at = std::lower_bound(
      record_order.begin(), record_order.end(), wanted,
      [&key_at](std::uint32_t index, std::string_view text) { return key_at(index) < text; });
  if (at != record_order.end() && key_at(*at) == wanted) return *at;
  return record_entries.size();
}

Value const* Record::Lookup(Substring<char const> key) const noexcept {
  std::size_t const index = Find(key);
  return index < record_entries.size() ? record_entries[index].value : nullptr;
}

void Record::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Record", references);
  record::Open(stream, "fields");
  values::DumpNesting const nesting;
  if (nesting.TooDeep()) {
    stream << " {...}";
  } else {
    for (Entry const& entry : record_entries) {
      stream << " {";
      stream.write(entry.key.data(), static_cast<std::streamsize>(entry.key.size()));
      stream << " {";
      if (entry.value) Formatter::Fetch(stream)->Insert(stream, *entry.value);
      stream << "}}";
    }
  }
  record::Close(stream);
}

}  // namespace Quon
