// SPDX-License-Identifier: MIT
// The name table: open addressing over a power-of-two array of 8-byte slots,
// each holding 32 bits of a name's hash and the number of its entry; the
// entries (text pointer and length) follow the slots in insertion order. A
// probe compares hashes within one cache line of slots and touches an entry
// and a text only when the hash matches; growth places every name again from
// the hashes in its slots and never reads a text.
//
// The table picks slots by a hash of its own: the published text hash is
// linear in the bytes (rotations and exclusive ors), so names that differ in
// a few digits ("f1", "f9"...) share whole hashes far more often than chance
// would have it, and every such pair costs a text comparison.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>

#include "object/record.h"
#include "quon/runtime.h"
#include "runtime/text_hash.h"

namespace Quon {

// `entry` is 0 in an empty slot, otherwise 1 + the number of the name's
// entry.
struct DefaultNames::Slot {
  std::uint32_t hash;
  std::uint32_t entry;
};

namespace {

constexpr unsigned int kMinSlots = 1024;
constexpr unsigned int kMinShift = 22;  // 32 - log2(kMinSlots)
static_assert(kMinSlots == 1u << (32 - kMinShift), "the shift picks kMinSlots slots");
// The largest slot array whose size in bytes the heap can serve.
constexpr unsigned int kMaxSlots = 1u << 27;

// One name, in the order the names came.
struct Entry {
  char const* text;
  std::size_t length;
};

// Entries a table of `count` slots has room for: it grows before it is more
// than three quarters full.
constexpr unsigned int EntriesOf(unsigned int count) noexcept { return count / 4 * 3; }

template <class Slot>
constexpr std::uint64_t BytesOf(unsigned int count) noexcept {
  return std::uint64_t{count} * sizeof(Slot) + std::uint64_t{EntriesOf(count)} * sizeof(Entry);
}
// Slot arrays start on a cache line, so that a probe of up to four slots
// mostly reads one line.
constexpr std::size_t kLine = 64;

// Every request of the table is padded to a multiple of 8. Pages come from
// `malloc`, so all blocks of the private heap then start 8-aligned.
inline std::uint64_t Padded(std::uint64_t bytes) noexcept {
  return (bytes + 7) & ~std::uint64_t{7};
}

inline std::uint64_t Load64(char const* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline std::uint32_t Load32(char const* bytes) noexcept {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The last 0 to 7 bytes of a text of `length` bytes that the 8-byte words
// did not cover, for texts below 8 bytes, read without passing the text:
// the first and last 4 bytes, or bytes 0, length / 2 and length - 1.
inline std::uint64_t ShortWord(char const* text, std::size_t length) noexcept {
  if (length >= 4) {
    return std::uint64_t{Load32(text)} << 32 | Load32(text + length - 4);
  }
  if (length == 0) return 0;
  auto const byte = [text](std::size_t i) {
    return std::uint64_t{static_cast<unsigned char>(text[i])};
  };
  return byte(0) << 16 | byte(length / 2) << 8 | byte(length - 1);
}

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;

inline std::uint64_t Step(std::uint64_t hash, std::uint64_t word) noexcept {
  hash = (hash ^ word) * kMultiplier;
  return hash ^ (hash >> 29);
}

// The table's hash of the `length` bytes at `text`: the high 24 bits hash
// the length and every byte but the last, 8 bytes at a time, the last word
// overlapping the one before it; the low 8 bits are the last byte itself.
// Names that differ in their last byte only (i1, i2, ...) thus get slots
// near one another, and a stream of such names stays in few cache lines.
// Reads no byte outside the text.
inline std::uint32_t TableHash(char const* text, std::size_t length) noexcept {
  if (length == 0) return 0;
  std::size_t const head = length - 1;
  std::uint64_t hash = std::uint64_t{length} * kMultiplier;
  if (head < 8) {
    hash = Step(hash, ShortWord(text, head));
  } else {
    char const* const last = text + head - 8;
    for (char const* word = text; word < last; word += 8) hash = Step(hash, Load64(word));
    hash = Step(hash, Load64(last));
  }
  std::uint32_t const high = static_cast<std::uint32_t>((hash * kMultiplier) >> 32);
  return (high & ~0xFFu) | static_cast<unsigned char>(text[head]);
}

// True when the `length` bytes at `a` and `b` are equal; short texts are
// compared a word at a time without a call.
inline bool SameBytes(char const* a, char const* b, std::size_t length) noexcept {
  if (length > 16) return std::memcmp(a, b, length) == 0;
  if (length >= 8) {
    return ((Load64(a) ^ Load64(b)) | (Load64(a + length - 8) ^ Load64(b + length - 8))) == 0;
  }
  return ShortWord(a, length) == ShortWord(b, length);
}

// The first slot probed for a hash: picked by the high bits of its hash,
// moved on by its last byte. Later probes step 1, 2, 3... slots further,
// which visits every slot of a power-of-two table once.
inline unsigned int HomeOf(std::uint32_t hash, unsigned int shift, unsigned int mask) noexcept {
  return ((hash >> shift) + (hash & 0xFF)) & mask;
}

// A fresh array of `count` empty slots taken from `heap`, on a cache line,
// with room for the entries behind it.
template <class Slot>
Slot* NewSlots(Heap& heap, unsigned int count) {
  std::uint64_t const bytes = BytesOf<Slot>(count) + kLine;
  static_assert(BytesOf<Slot>(kMaxSlots) + kLine <= 0xFFFFFFFCu, "the heap serves the largest");
  char* const block = static_cast<char*>(heap.Allocate(static_cast<unsigned int>(bytes)));
  auto const skip = (kLine - reinterpret_cast<std::uintptr_t>(block) % kLine) % kLine;
  Slot* const slots = reinterpret_cast<Slot*>(block + skip);
  for (unsigned int i = 0; i < count; ++i) new (slots + i) Slot{0, 0};
  return slots;
}

// The entries behind the `count` slots at `slots`.
template <class Slot>
Entry* EntriesBehind(Slot* slots, unsigned int count) noexcept {
  return reinterpret_cast<Entry*>(slots + count);
}

}  // namespace

// Doubles the slots, placing every name again by the hash in its slot, and
// moves the entries behind them. The old array stays in the heap. Throws what
// the heap throws; the table is unchanged then.
void DefaultNames::Grow() {
  unsigned int const count = table.count * 2;
  unsigned int const shift = table.shift - 1;
  unsigned int const mask = count - 1;
  Slot* const slots = NewSlots<Slot>(*heap, count);
  std::memcpy(static_cast<void*>(EntriesBehind(slots, count)),
              EntriesBehind(table.slots, table.count), table.size * sizeof(Entry));
  for (unsigned int i = 0; i < table.count; ++i) {
    Slot const old = table.slots[i];
    if (old.entry == 0) continue;
    unsigned int at = HomeOf(old.hash, shift, mask);
    for (unsigned int step = 1; slots[at].entry != 0; ++step) at = (at + step) & mask;
    slots[at] = old;
  }
  table.slots = slots;
  table.count = count;
  table.shift = shift;
}

// Adds the text, known to be absent, and returns its canonical pointer: the
// caller's, or a copy when `copy` is set. Kept out of line, so that the
// lookup that finds a name stays small. Throws what the heap throws, and
// `std::bad_alloc` when the largest table is full; the names held are
// unchanged then.
char const* DefaultNames::Add(char const* text, std::size_t length, std::uint32_t hash, bool copy) {
  if (table.size >= EntriesOf(table.count)) {
    if (table.count >= kMaxSlots) throw std::bad_alloc();
    Grow();
  }
  char const* stored = text;
  if (copy) {
    std::uint64_t const bytes = Padded(std::uint64_t{length} + 1);
    if (bytes > 0xFFFFFFFCu) throw std::bad_alloc();
    char* const own = static_cast<char*>(heap->Allocate(static_cast<unsigned int>(bytes)));
    std::memcpy(own, text, length + 1);
    stored = own;
  }
  unsigned int const mask = table.count - 1;
  unsigned int at = HomeOf(hash, table.shift, mask);
  for (unsigned int step = 1; table.slots[at].entry != 0; ++step) at = (at + step) & mask;
  EntriesBehind(table.slots, table.count)[table.size] = Entry{stored, length};
  ++table.size;
  table.slots[at] = Slot{hash, table.size};
  return stored;
}

Names::~Names() = default;

const unsigned int DefaultNames::hash::bucket_size = 4;
const unsigned int DefaultNames::hash::min_buckets = kMinSlots;

unsigned int DefaultNames::hash::operator()(char const* text) const noexcept {
  return text_hash::Of(text, std::strlen(text));
}

bool DefaultNames::hash::operator()(char const* a, char const* b) const noexcept {
  return std::strcmp(a, b) < 0;
}

DefaultNames::DefaultNames() {
  // Held until the table is whole, so that a failure gives the heap back.
  auto owned = Handle<Heap>::Adopt(NewDefaultHeap(4096));
  table.slots = NewSlots<Slot>(*owned, kMinSlots);
  heap = owned.release();
  table.count = kMinSlots;
  table.shift = kMinShift;
}

DefaultNames::~DefaultNames() { heap->Detach(); }

void DefaultNames::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::DefaultNames", references);
  record::Write(stream, "size", table.size);
  record::Write(stream, "bucket", static_cast<int>(hash::bucket_size));
}

char const* DefaultNames::GetName(char const* text, bool copy) {
  if (text == nullptr) return nullptr;
  std::size_t const length = std::strlen(text);
  if (length > 0xFFFFFFFFu) throw std::length_error("Quon::DefaultNames: text of 4 GiB or more");
  std::uint32_t const hash = TableHash(text, length);
  unsigned int const mask = table.count - 1;
  Entry const* const entries = EntriesBehind(table.slots, table.count);
  for (unsigned int at = HomeOf(hash, table.shift, mask), step = 1;; at = (at + step++) & mask) {
    Slot const slot = table.slots[at];
    if (slot.entry == 0) break;
    if (slot.hash != hash) continue;
    Entry const& entry = entries[slot.entry - 1];
    if (entry.length == length && SameBytes(entry.text, text, length)) return entry.text;
  }
  return Add(text, length, hash, copy);
}

Names* NewDefaultNames() { return new DefaultNames(); }

}  // namespace Quon
