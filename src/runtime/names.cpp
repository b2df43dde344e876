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

struct DefaultNames::Node {
  Node* next;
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

// Spreads every bit of a text hash into the high bits, which pick the
// bucket (Fibonacci hashing).
inline std::uint32_t Mix(std::uint32_t hash) noexcept { return hash * 0x9E3779B9u; }

// Every request of the table is padded to a multiple of 8. Pages come from
// `malloc`, so all blocks of the private heap then start 8-aligned.
inline std::uint64_t Padded(std::uint64_t bytes) noexcept {
  return (bytes + 7) & ~std::uint64_t{7};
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

// Negative, zero or positive as the `length` bytes at `text` order before,
// equal or after the node's text. Both texts end in a NUL, so comparing one
// byte past the shorter also orders a text before its extensions.
template <class Node>
int Order(char const* text, std::size_t length, Node const* node) noexcept {
  unsigned char const mine = static_cast<unsigned char>(text[0]);
  unsigned char const theirs = static_cast<unsigned char>(node->text[0]);
  if (mine != theirs) return mine < theirs ? -1 : 1;
  std::size_t const shorter = length < node->length ? length : node->length;
  return std::memcmp(text, node->text, shorter + 1);
}

// The link at which the text belongs in its bucket: the one that points at
// its node when `found`, otherwise the one before which it is to be linked.
// The walk stops at the first name that does not order before the text.
template <class Node, class Table>
Node** Place(Table const& table, std::uint32_t hash, char const* text, std::size_t length,
             bool& found) noexcept {
  Node** link = table.buckets + (Mix(hash) >> table.shift);
  for (Node* node; (node = *link) != nullptr; link = &node->next) {
    int const order = Order(text, length, node);
    if (order <= 0) {
      found = order == 0;
      return link;
    }
  }
  found = false;
  return link;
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

DefaultNames::DefaultNames() : heap(NewDefaultHeap(4096)) {
  try {
    table.buckets = NewBuckets<Node>(*heap, kMinBuckets);
  } catch (...) {
    heap->Detach();
    throw;
  }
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
  std::uint32_t const code = text_hash::Of(text, length);
  bool found;
  Node** link = Place<Node>(table, code, text, length, found);
  if (found) return (*link)->text;

  if (table.size >= table.count * hash::bucket_size && table.count < kMaxBuckets) {
    Grow<Node>(*heap, table);
    link = Place<Node>(table, code, text, length, found);
  }
  // A copy lives right behind its node: one request, and the bytes that a
  // lookup compares share the node's cache line.
  std::uint64_t const bytes = Padded(sizeof(Node) + (copy ? std::uint64_t{length} + 1 : 0));
  if (bytes > 0xFFFFFFFCu) throw std::bad_alloc();
  void* const block = heap->Allocate(static_cast<unsigned int>(bytes));
  char const* stored = text;
  if (copy) {
    char* const own = static_cast<char*>(block) + sizeof(Node);
    std::memcpy(own, text, length + 1);
    stored = own;
  }
  *link = new (block) Node{*link, stored, code, static_cast<std::uint32_t>(length)};
  ++table.size;
  return stored;
}

Names* NewDefaultNames() { return new DefaultNames(); }

}  // namespace Quon
