// SPDX-License-Identifier: MIT
// The syntax tree of a Qn module. Every node is a `Quon::Node` carved from
// the compiled program's `Quon::DefaultHeap` by `New`: nodes are never freed
// one by one; the heap releases them all with the program, and runs the
// destructor of the nodes that own something (an import's path) through the
// finaliser that `New` registers for them.
//
// Spans are byte offsets into the module's text: `offset` is the first byte,
// `extent` one past the last; the tag's handle is the `Quon::Module`.
#ifndef QN_SYNTAX_H
#define QN_SYNTAX_H

#include <quon/quon.h>

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "front/operator_table.h"
#include "values/values.h"

namespace qn {

// The deepest a tree may be; the parser refuses deeper input, so every walk
// over a tree recurses at most this far, provided that it follows the left
// operand of a `Binary` by a loop: a chain of left-associative operators
// (`a + b - c ...`, of any length) is a left spine of `Binary` nodes that
// counts as one level (see `Syntax::height`).
inline constexpr unsigned kMaxHeight = 1000;

enum class Kind : std::uint8_t {
  kLiteral,        // Literal
  kName,           // Name
  kUnary,          // Unary: - not
  kBinary,         // Binary: arithmetic, comparison, and, or
  kConditional,    // Conditional: if then else
  kCall,           // Call
  kBlock,          // Block: { statements result }
  kLet,            // Let
  kDefinition,     // Definition: fn
  kPrint,          // Print
  kEvaluation,     // Evaluation: an expression used as a statement
  kImport,         // Import
  kRoot,           // Root: the whole module
  kList,           // Parts: [a, b]
  kRecord,         // Parts: {key: value, ...}, each key a text Literal before its value
  kIndex,          // Parts: target[index]
  kSlice,          // Parts: target[from:to], either bound possibly null
  kMember,         // Parts: item in collection
  kUpdate,         // Parts: target with {key: value, ...}, keys as in a record
  kField,          // Field: target.name
  kComprehension,  // Comprehension: [result for name in source if condition ...]
  kLambda,         // Lambda: fn (params) => body, an anonymous function
};

// Where a name was found.
// A captured name is a binding of an enclosing function or block that an
// anonymous function uses: its slot is the index of the capture.
enum class Scope : std::uint8_t { kUnresolved, kLocal, kGlobal, kExternal, kCaptured };

// Base of all nodes: the span, the kind and the height of the subtree. The
// height is one more than the highest child's, except that a `Binary` is as
// high as its left operand when that is a `Binary` too.
struct Syntax : Quon::Node {
  Syntax(Kind kind, unsigned offset, unsigned extent, Quon::Module* module) noexcept
      : offset(offset), extent(extent), module(module), kind(kind) {}

  Quon::Tag GetTag() const override { return Quon::Tag(offset, extent, module); }

  // The error `code` at this node with `message` as its one item.
  Quon::Error Fault(unsigned code, std::string const& message) const;

  unsigned offset;
  unsigned extent;
  Quon::Module* module;
  Kind kind;
  Op op = Op::kNone;
  std::uint16_t height = 1;
};

// A number, string or boolean. The value is borrowed from the program's
// constants, which hold one reference on each.
struct Literal : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Object const* value = nullptr;
};

struct Name : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  char const* name = nullptr;  // interned
  Scope scope = Scope::kUnresolved;
  bool last = false;       // a local's last use: its value may be moved out
  std::uint32_t slot = 0;  // frame slot, global slot or external index
};

struct Unary : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax* operand = nullptr;
};

struct Binary : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax* left = nullptr;
  Syntax* right = nullptr;
};

struct Conditional : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax* condition = nullptr;
  Syntax* then = nullptr;
  Syntax* otherwise = nullptr;
};

struct Call : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax* callee = nullptr;
  Syntax** arguments = nullptr;
  std::uint32_t count = 0;
};

struct Block : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax** statements = nullptr;
  std::uint32_t count = 0;
  Syntax* result = nullptr;
};

// `let name = init;`, in a block (a frame slot) or at the top (a global).
struct Let : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  char const* name = nullptr;  // interned
  unsigned name_offset = 0;
  unsigned name_extent = 0;
  Syntax* init = nullptr;
  Scope scope = Scope::kUnresolved;
  bool exported = false;
  std::uint32_t slot = 0;
};

// `fn name(params) = body;`, always at the top.
struct Definition : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  char const* name = nullptr;  // interned
  unsigned name_offset = 0;
  unsigned name_extent = 0;
  char const** parameters = nullptr;           // interned
  std::uint32_t* parameter_offsets = nullptr;  // where each parameter's name starts
  std::uint32_t arity = 0;
  Syntax* body = nullptr;
  std::uint32_t slot = 0;   // the global that holds the function
  std::uint32_t frame = 0;  // slots of one call: parameters, then block locals
  bool exported = false;
};

// What an anonymous function copies when it is made: a binding of the code
// around it, by the slot it has there (`captured`: the slot is one of that
// code's own captures rather than a frame slot).
struct Capture {
  char const* name;  // interned
  std::uint32_t slot;
  bool captured;
};

// `fn (params) => body`: made where it stands, with the bindings of the
// enclosing code that its body uses copied into it.
struct Lambda : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  char const** parameters = nullptr;           // interned
  std::uint32_t* parameter_offsets = nullptr;  // where each parameter's name starts
  std::uint32_t arity = 0;
  Syntax* body = nullptr;
  std::uint32_t frame = 0;  // slots of one call: parameters, then block locals
  Capture* captures = nullptr;
  std::uint32_t captured = 0;
};

struct Print : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax** arguments = nullptr;
  std::uint32_t count = 0;
};

struct Evaluation : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax* expression = nullptr;
};

// `import "path";` or `import "path" as name;`; owns the decoded path.
struct Import : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = true;
  std::string path;
  char const* alias = nullptr;  // interned; null without `as`
  unsigned alias_offset = 0;
  unsigned alias_extent = 0;
};

struct Root : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax** statements = nullptr;
  std::uint32_t count = 0;
  std::uint32_t frame = 0;  // slots for the locals of top-level blocks
};

// A node whose children are a list of expressions; which ones they are
// depends on its kind (see `Kind`). A missing bound of a slice is null.
struct Parts : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax** parts = nullptr;
  std::uint32_t count = 0;
  // An update whose record is a local that nothing reads after the update:
  // the local may let go of it once the new values are made.
  bool last = false;
};

// `target.name`. A dotted name (`lib.area`) is a chain of fields over a
// name; its outermost field keeps the whole name too, as `whole`: when the
// chain's first name is not a local or a module-level binding, the chain
// is read at compile time from an import's value (`folded`), as the name
// `whole`.
struct Field : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax* target = nullptr;
  Literal* key = nullptr;  // the name, as a text literal
  Name* whole = nullptr;   // for the outermost field of a dotted name
  bool folded = false;
};

// One `for name in source [if condition]` of a comprehension; the name is
// a local (its frame slot).
struct Clause {
  char const* name;  // interned
  unsigned name_offset;
  unsigned name_extent;
  Syntax* source;
  Syntax* condition;  // or null
  std::uint32_t slot;
};

struct Comprehension : Syntax {
  using Syntax::Syntax;
  static constexpr bool kOwns = false;
  Syntax* result = nullptr;
  Clause* clauses = nullptr;
  std::uint32_t count = 0;
};

// Node sizes are rounded up to a multiple of 8: the heap packs blocks back
// to back on pages from malloc, so equal rounding keeps every node 8-aligned.
inline constexpr unsigned RoundUp(std::size_t size) {
  return static_cast<unsigned>((size + 7) & ~std::size_t{7});
}

template <class T>
void Finalise(void* block) {
  static_cast<T*>(block)->~T();
}

// A new node of type `T` in `heap`. Nodes that own something get a
// finaliser that runs their destructor when the heap is released; the
// constructors do not throw, so a registered finaliser always finds a node.
template <class T>
T* New(Quon::Heap& heap, Kind kind, unsigned offset, unsigned extent, Quon::Module* module) {
  static_assert(std::is_nothrow_constructible_v<T, Kind, unsigned, unsigned, Quon::Module*>);
  void* block = heap.Allocate(RoundUp(sizeof(T)), T::kOwns ? &Finalise<T> : nullptr);
  return new (block) T(kind, offset, extent, module);
}

// A copy of the `count` items at `items` in `heap` (no finaliser: the array
// owns nothing); null for none.
template <class T>
T* NewArray(Quon::Heap& heap, T const* items, std::size_t count) {
  if (count == 0) return nullptr;
  void* block = heap.Allocate(RoundUp(sizeof(T) * count), nullptr);
  T* array = static_cast<T*>(block);
  for (std::size_t i = 0; i < count; ++i) new (array + i) T(items[i]);
  return array;
}

template <class T, class Allocator>
T* NewArray(Quon::Heap& heap, std::vector<T, Allocator> const& items) {
  return NewArray(heap, items.data(), items.size());
}

}  // namespace qn

#endif  // QN_SYNTAX_H
