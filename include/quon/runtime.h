// SPDX-License-Identifier: MIT
/// \file
/// Runtime services: memory for data that dies together, and a table that
/// interns names.
///
/// `Quon::Heap` hands out many small blocks and takes them all back at once
/// with `Deallocate`, first running a finaliser for each block that asked
/// for one: the allocator for syntax trees and other data with one lifetime.
/// `Quon::DefaultHeap` (`NewDefaultHeap`) is the ready page allocator.
/// `Quon::Names` gives one canonical pointer per distinct text, so that names
/// are compared by pointer; `Quon::DefaultNames` (`NewDefaultNames`) is the
/// ready hash table, which keeps everything in a private heap.
///
/// Alignment: blocks of `DefaultHeap` are aligned to 4 bytes only, less than
/// a pointer or a double needs on 64-bit machines. A caller whose every
/// request is a multiple of 8 gets 8-aligned blocks.
///
/// Lifetimes: a block is valid until the next `Deallocate` or until its heap
/// goes, and so is every name that `DefaultNames` copied; a text interned
/// without copying must stay alive and unchanged as long as the table.
///
///   auto heap = Quon::Adopt(Quon::NewDefaultHeap(4096));
///   void* node = heap->Allocate(24);  // 24 is a multiple of 8: 8-aligned
///   heap->Deallocate();               // every block is gone, node included
#ifndef QUON_RUNTIME_H
#define QUON_RUNTIME_H

#include <cstdint>
#include <vector>

#include "quon/object.h"

namespace Quon {

/// The allocation service: many small blocks, never given back one by one,
/// all released at once by `Deallocate`. A block may carry a finaliser, called
/// with the block's address when the heap is cleared. Counted as a component.
class QUON_EXPORT Heap : public Component {
 public:
  Heap() = default;
  ~Heap() override;

  /// Returns a block of at least `size` bytes, valid until the next
  /// `Deallocate`. `finaliser`, when not null, is called with the block's
  /// address by that `Deallocate`. Throws `std::bad_alloc` when no block can
  /// be had; nothing is handed out or recorded then.
  virtual void* Allocate(unsigned int size, void (*finaliser)(void*) = nullptr) = 0;
  /// Calls every finaliser once, then releases every block. The heap is
  /// usable again afterwards.
  virtual void Deallocate() = 0;
};

/// The page allocator: pages of a fixed size from `malloc`, requests carved by
/// advancing a pointer, one cleanup record per page and per block that has a
/// finaliser. Blocks have no header and are packed back to back. Counted; the
/// heap owns its pages, and a block stays valid until the next `Deallocate`.
///
/// Blocks are aligned to `alignment` (4) only: that is below what a pointer
/// or a double needs on 64-bit machines. A caller whose every request is a
/// multiple of 8 gets 8-aligned blocks, since pages come from `malloc`.
///
/// Each page costs one `malloc` and, at `Deallocate`, one `free`. With the
/// default 4 KiB page and blocks of a few dozen bytes that is a pair for about
/// every hundred blocks, some 6% of the time of taking and filling them; a heap
/// that serves many small blocks spends less with larger pages (64 KiB), one
/// that holds a few blocks wastes less with the default.
///
///   auto heap = Quon::Adopt(Quon::NewDefaultHeap(4096));
///   void* block = heap->Allocate(24, nullptr);
///   heap.reset();  // the last reference: finalisers run, pages freed
class QUON_EXPORT DefaultHeap : public Heap {
 public:
  /// `pagesize` is rounded up to a multiple of `alignment` (a value above
  /// 0xFFFFFFFC gives 0xFFFFFFFC); a page size of 0 gives every request a page
  /// of its own.
  explicit DefaultHeap(unsigned int pagesize = 4096);
  /// Not copyable: a copy would free the same pages twice.
  ///@{
  DefaultHeap(DefaultHeap const&) = delete;
  DefaultHeap& operator=(DefaultHeap const&) = delete;
  ///@}
  /// Runs `Deallocate` until no record is left (a finaliser may have
  /// allocated again). An exception from a finaliser cannot leave a
  /// destructor: it is dropped once everything is released.
  ~DefaultHeap() override;

  /// Writes `class` ("Quon::DefaultHeap"), `references`, `maxpages` (pages
  /// held now included), `pagesize`, `pages` and `blocks` (records held).
  void Insert(std::ostream& stream) const override;

  /// Rounds `size` up to a multiple of 4 (0 counts as 4) and serves it from
  /// the current page, or from a new page when it does not fit the room left
  /// (a request of at least `pagesize` gets a page of its own size). Throws
  /// `std::bad_alloc`, handing out and recording nothing, when `size` is above
  /// 0xFFFFFFFC, when `malloc` fails or when a record cannot be stored.
  void* Allocate(unsigned int size, void (*finaliser)(void*) = nullptr) override;

  /// Runs every finaliser in allocation order, then frees the pages, newest
  /// first; allocates nothing itself. The records are taken out of the heap,
  /// and the heap is left empty, before the first finaliser runs: a finaliser
  /// that calls `Allocate` gets a block of a fresh page, which stays with the
  /// heap; one that calls `Deallocate` clears only what was allocated since.
  /// If a finaliser throws, the remaining finalisers still run and every page
  /// is freed; then the first exception leaves.
  void Deallocate() override;

 protected:
  /// Every block starts at a multiple of this many bytes from its page start.
  static const unsigned int alignment;

 private:
  struct Record {
    void (*function)(void*);
    void* pointer;
  };
  /// The cleanup records. Kept in two vectors rather than one double-ended
  /// sequence so that taking them out of the heap moves them without
  /// allocating.
  struct Records {
    std::vector<char*> pages;        // in the order taken; freed newest first
    std::vector<Record> finalisers;  // in allocation order
  };

  /// Serves the requests that `Allocate` does not: a block with a finaliser,
  /// one that needs a new page, and a request of 0. Internal to the library.
  [[gnu::visibility("hidden"), gnu::noinline]] void* AllocateSlowly(unsigned int size,
                                                                    void (*finaliser)(void*));
  /// Bytes left on the current page: 0 with no page, and after a page of its
  /// own size.
  std::size_t Room() const noexcept { return static_cast<std::size_t>(end - next); }

  unsigned int pagesize;
  unsigned int pages = 0;
  unsigned int maxpages = 0;
  char* page = nullptr;
  char* next = nullptr;
  Records blocks;
  /// The end of the room on the current page: `page + pagesize`, or `next`
  /// when the page has no room for another block.
  char* end = nullptr;
};

/// A new `DefaultHeap` with the given page size; the caller owns its one
/// reference.
QUON_EXPORT Heap* NewDefaultHeap(unsigned int pagesize = 4096);

/// The interning service: one canonical pointer per distinct NUL-terminated
/// text, so names are kept without copying and compared by pointer.
class QUON_EXPORT Names : public Component {
 public:
  Names() = default;
  ~Names() override;

  /// The canonical pointer for `text`. The first request for a text decides
  /// whether the table keeps the caller's pointer (`copy` false: the text must
  /// stay unchanged and alive as long as the table) or a copy of its own.
  virtual char const* GetName(char const* text, bool copy) = 0;
};

/// The hash-table name table. Its slot arrays and copied texts all
/// live in a private `DefaultHeap` and go together when the table does.
/// Counted; the table owns its heap and the copies it makes, never the texts
/// it keeps without copying.
///
///   Quon::Names* names = Quon::NewDefaultNames();
///   char const* a = names->GetName("x", true);
///   assert(a == names->GetName(std::string("x").c_str(), false));
class QUON_EXPORT DefaultNames : public Names {
 public:
  /// Traits of the table: the text hash and the byte order of texts.
  struct QUON_EXPORT hash {
    /// Largest mean number of names per bucket before buckets are added.
    static const unsigned int bucket_size;
    /// Number of buckets a new table starts with.
    static const unsigned int min_buckets;

    /// The text hash of the bytes before the NUL: h = length, then for every
    /// 4-byte little-endian group w, and once more for the 0 to 3 bytes left
    /// (zero-padded), h = rotl(h, 5) ^ w. "" hashes to 0, "abc" to 0x636201.
    unsigned int operator()(char const* text) const noexcept;
    /// True when `a` orders before `b`, bytes compared as unsigned values.
    bool operator()(char const* a, char const* b) const noexcept;
  };

  /// Throws `std::bad_alloc` when the heap or the first bucket array cannot
  /// be had.
  DefaultNames();
  /// Not copyable: a copy would release the same private heap twice.
  ///@{
  DefaultNames(DefaultNames const&) = delete;
  DefaultNames& operator=(DefaultNames const&) = delete;
  ///@}
  /// Frees every page at once; every copied name becomes invalid.
  ~DefaultNames() override;

  /// Writes `class` ("Quon::DefaultNames"), `references`, `size` (names held)
  /// and `bucket` (the constant 4).
  void Insert(std::ostream& stream) const override;

  /// A null `text` gives null and changes nothing. Throws `std::bad_alloc`
  /// when the heap cannot grow, and `std::length_error` for a text of 4 GiB
  /// or more; the names held are unchanged then.
  char const* GetName(char const* text, bool copy) override;

 private:
  /// One place of the hash set: a name's hash and the number of its entry.
  struct Slot;

  /// Adds a text known to be absent; internal to the library.
  [[gnu::visibility("hidden"), gnu::noinline]] char const* Add(char const* text, std::size_t length,
                                                               std::uint32_t hash, bool copy);
  /// Doubles the slots; internal to the library.
  [[gnu::visibility("hidden")]] void Grow();

  Heap* heap;
  /// The hash set: open addressing over `count` slots, followed by the
  /// entries (text and length) of the names in the order they came. It grows
  /// before it is more than three quarters full. Its arrays and copies all
  /// come from `heap`.
  struct Table {
    Slot* slots = nullptr;
    unsigned int count = 0;  // slots, a power of two
    unsigned int shift = 0;  // 32 - log2(count): the hash's high bits pick
    unsigned int size = 0;   // names held
  } table;
};

/// A new `DefaultNames`; the caller owns its one reference.
QUON_EXPORT Names* NewDefaultNames();

}  // namespace Quon

#endif  // QUON_RUNTIME_H
