// SPDX-License-Identifier: MIT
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

// `prefix` holds the first 8 bytes of the text as a big-endian number, the
// bytes past the end as zeros: comparing prefixes orders texts as their
// bytes do, and most comparisons end there without reading the text.
struct DefaultNames::Node {
  Node* next;
  std::uint64_t prefix;
  char const* text;
  std::uint32_t hash;
  std::uint32_t length;
};

namespace {

constexpr unsigned int kMinBuckets = 1024;
constexpr unsigned int kMinShift = 22;  // 32 - log2(kMinBuckets)
static_assert(kMinBuckets == 1u << (32 - kMinShift), "the shift picks kMinBuckets buckets");
// The largest bucket array whose size in bytes the heap can serve.
constexpr unsigned int kMaxBuckets = 1u << 28;
constexpr std::size_t kPrefix = 8;

// Spreads every bit of a text hash into the high bits, which pick the
// bucket (Fibonacci hashing).
inline std::uint32_t Mix(std::uint32_t hash) noexcept { return hash * 0x9E3779B9u; }

// Every request of the table is padded to a multiple of 8. Pages come from
// `malloc`, so all blocks of the private heap then start 8-aligned.
inline std::uint64_t Padded(std::uint64_t bytes) noexcept {
  return (bytes + 7) & ~std::uint64_t{7};
}

inline std::uint64_t BigEndian64(std::uint64_t word) noexcept {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

inline std::uint64_t LoadWord64(char const* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The first 8 bytes of a text of `length` bytes as a big-endian number,
// zero-padded, from the words that the hash reads too. Reads no byte past
// the text's NUL.
inline std::uint64_t PrefixOf(char const* text, std::size_t length) noexcept {
  if (length >= kPrefix) return BigEndian64(LoadWord64(text));
  std::uint64_t const tail = std::uint64_t{__builtin_bswap32(text_hash::TailWord(text, length))};
  if (length < 4) return tail << 32;
  return std::uint64_t{__builtin_bswap32(text_hash::LittleEndianWord(text))} << 32 | tail;
}

// A text being looked up, measured once.
struct Key {
  char const* text;
  std::size_t length;
  std::uint64_t prefix;
  std::uint32_t hash;
};

// Negative, zero or positive as the key orders before, equal or after the
// node's text. Equal prefixes with either text shorter than the prefix mean
// equal texts (no text holds a NUL). Past the prefix both texts end in a
// NUL, so comparing one byte beyond the shorter also orders a text before
// its extensions.
template <class Node>
int Order(Key const& key, Node const* node) noexcept {
  if (key.prefix != node->prefix) return key.prefix < node->prefix ? -1 : 1;
  if (key.length < kPrefix || node->length < kPrefix) return 0;
  std::size_t const shorter = key.length < node->length ? key.length : node->length;
  return std::memcmp(key.text + kPrefix, node->text + kPrefix, shorter - kPrefix + 1);
}

// The link at which the key belongs in its bucket: the one that points at
// its node when `found`, otherwise the one before which it is to be linked.
// The walk stops at the first name that does not order before the key.
template <class Node, class Table>
Node** Place(Table const& table, Key const& key, bool& found) noexcept {
  Node** link = table.buckets + (Mix(key.hash) >> table.shift);
  for (Node* node; (node = *link) != nullptr; link = &node->next) {
    int const order = Order(key, node);
    if (order <= 0) {
      found = order == 0;
      return link;
    }
  }
  found = false;
  return link;
}

// A fresh bucket array of `count` empty chains taken from `heap`.
template <class Node>
Node** NewBuckets(Heap& heap, unsigned int count) {
  void* const block =
      heap.Allocate(static_cast<unsigned int>(Padded(std::uint64_t{count} * sizeof(Node*))));
  Node** const buckets = static_cast<Node**>(block);
  for (unsigned int i = 0; i < count; ++i) new (buckets + i) Node*(nullptr);
  return buckets;
}

// Doubles the buckets. The high bits pick the bucket, so old bucket b splits
// into new buckets 2b and 2b + 1 and each keeps the order of b. The old
// array stays in the heap.
template <class Node, class Table>
void Grow(Heap& heap, Table& table) {
  unsigned int const count = table.count * 2;
  unsigned int const shift = table.shift - 1;
  Node** const buckets = NewBuckets<Node>(heap, count);
  for (unsigned int b = 0; b < table.count; ++b) {
    Node** tails[2] = {buckets + 2 * b, buckets + 2 * b + 1};
    for (Node* node = table.buckets[b]; node != nullptr; node = node->next) {
      Node**& tail = tails[(Mix(node->hash) >> shift) & 1];
      *tail = node;
      tail = &node->next;
    }
    *tails[0] = nullptr;
    *tails[1] = nullptr;
  }
  table.buckets = buckets;
  table.count = count;
  table.shift = shift;
}

// Links a new name for the key at `link` and returns its text: the caller's,
// or a copy when `copy` is set. Kept out of line, so that the lookup that
// finds a name stays small. Throws what the heap throws; the names held are
// unchanged then.
template <class Node, class Table>
[[gnu::noinline]] char const* Add(Heap& heap, Table& table, Key const& key, Node** link,
                                  bool copy) {
  if (table.size >= table.count * DefaultNames::hash::bucket_size && table.count < kMaxBuckets) {
    Grow<Node>(heap, table);
    bool found;
    link = Place<Node>(table, key, found);
  }
  // A copy lives right behind its node: one request, and the bytes that a
  // lookup compares share the node's cache line.
  std::uint64_t const bytes = Padded(sizeof(Node) + (copy ? std::uint64_t{key.length} + 1 : 0));
  if (bytes > 0xFFFFFFFCu) throw std::bad_alloc();
  void* const block = heap.Allocate(static_cast<unsigned int>(bytes));
  char const* stored = key.text;
  if (copy) {
    char* const own = static_cast<char*>(block) + sizeof(Node);
    std::memcpy(own, key.text, key.length + 1);
    stored = own;
  }
  *link =
      new (block) Node{*link, key.prefix, stored, key.hash, static_cast<std::uint32_t>(key.length)};
  ++table.size;
  return stored;
}

}  // namespace

Names::~Names() = default;

const unsigned int DefaultNames::hash::bucket_size = 4;
const unsigned int DefaultNames::hash::min_buckets = kMinBuckets;

unsigned int DefaultNames::hash::operator()(char const* text) const noexcept {
  return text_hash::Of(text, std::strlen(text));
}

bool DefaultNames::hash::operator()(char const* a, char const* b) const noexcept {
  return std::strcmp(a, b) < 0;
}

DefaultNames::DefaultNames() {
  // Held until the table is whole, so that a failure gives the heap back.
  auto owned = Handle<Heap>::Adopt(NewDefaultHeap(4096));
  table.buckets = NewBuckets<Node>(*owned, kMinBuckets);
  heap = owned.release();
  table.count = kMinBuckets;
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
  Key const key{text, length, PrefixOf(text, length), text_hash::Of(text, length)};
  bool found;
  Node** link = Place<Node>(table, key, found);
  if (found) return (*link)->text;

  return Add<Node>(*heap, table, key, link, copy);
}

Names* NewDefaultNames() { return new DefaultNames(); }

}  // namespace Quon
