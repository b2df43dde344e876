// SPDX-License-Identifier: MIT
/// \file
/// Object model: the counted base `Attachment`, the service root
/// `Quon::Component`, the data root `Quon::Value`, and the two-pointer views
/// `Substring` and `Range` that every interface passes text and arrays in.
///
/// Every object of the framework can describe itself on a stream as a
/// brace-list dump: records ` {key {value}}` written back to back, starting
/// with ` {class {...}}` and, for counted objects, ` {references {...}}`.
#ifndef QUON_OBJECT_H
#define QUON_OBJECT_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

/// \def QUON_EXPORT
/// Marks the classes and functions that the shared library exports; every
/// other symbol of the library is hidden.
#if defined(_WIN32)
#if defined(QUON_BUILDING_LIBRARY)
#define QUON_EXPORT __declspec(dllexport)
#else
#define QUON_EXPORT __declspec(dllimport)
#endif
#else
#define QUON_EXPORT __attribute__((visibility("default")))
#endif

namespace Quon {
namespace detail {
/// The address with all bits set: both ends of a default-constructed view.
/// It is never null, so an empty view is told by comparing its ends only.
template <class T>
T* AllOnes() noexcept {
  return reinterpret_cast<T*>(~std::uintptr_t{0});
}
}  // namespace detail
}  // namespace Quon

/// A view of text as two pointers: the first character and one past the last.
/// It owns nothing and needs no terminator; the viewed text must outlive it.
///
///   Substring<char const> name("sin");        // from a NUL-terminated text
///   std::string copy(name.begin(), name.end());
template <class T>
class Substring {
 public:
  /// The character type without its `const`.
  using value_type = std::remove_const_t<T>;

  /// The first character and one past the last.
  ///@{
  T* first;
  T* last;
  ///@}

  /// The empty view: both ends at the all-ones address (not null).
  Substring() noexcept : first(Quon::detail::AllOnes<T>()), last(first) {}
  /// Views the characters from `from` up to, not including, `to`.
  Substring(T* from, T* to) noexcept : first(from), last(to) {}
  /// Views a NUL-terminated text, the NUL excluded. A null text gives the
  /// empty view at null.
  Substring(T* text) noexcept  // NOLINT(google-explicit-constructor)
      : first(text), last(text ? text + std::char_traits<value_type>::length(text) : text) {}
  /// Views the characters of a standard string (read-only views only).
  template <class U = T, std::enable_if_t<std::is_const<U>::value, int> = 0>
  Substring(std::string const& text) noexcept  // NOLINT
      : first(text.data()), last(text.data() + text.size()) {}
  /// A writable view converts to a read-only one.
  template <class U = T, std::enable_if_t<std::is_const<U>::value, int> = 0>
  Substring(Substring<value_type> const& other) noexcept  // NOLINT
      : first(other.first), last(other.last) {}

  /// The ends, for range-based loops and algorithms.
  ///@{
  T* begin() const noexcept { return first; }
  T* end() const noexcept { return last; }
  ///@}
  /// The number of characters.
  std::size_t size() const noexcept { return static_cast<std::size_t>(last - first); }
  /// True when both ends are equal; the pointers are never tested for null.
  bool empty() const noexcept { return first == last; }
};

/// The same two-pointer view over an array of `T`: lists of errors
/// (`Range<Error const>`) and of phases (`Range<Phase* const>`).
///
///   Quon::Error errors[2];
///   Range<Quon::Error const> all(errors, errors + 2);
template <class T>
class Range {
 public:
  /// The first element and one past the last.
  ///@{
  T* first;
  T* last;
  ///@}

  /// The empty range: both ends at the all-ones address (not null).
  Range() noexcept : first(Quon::detail::AllOnes<T>()), last(first) {}
  /// Views the elements from `from` up to, not including, `to`.
  Range(T* from, T* to) noexcept : first(from), last(to) {}
  /// A range of `U` converts to a range of `U const`.
  template <class U, std::enable_if_t<std::is_same<T, U const>::value && !std::is_same<T, U>::value,
                                      int> = 0>
  Range(Range<U> const& other) noexcept  // NOLINT(google-explicit-constructor)
      : first(other.first), last(other.last) {}

  /// The ends, for range-based loops and algorithms.
  ///@{
  T* begin() const noexcept { return first; }
  T* end() const noexcept { return last; }
  ///@}
  /// The number of elements.
  std::size_t size() const noexcept { return static_cast<std::size_t>(last - first); }
  /// True when both ends are equal; the pointers are never tested for null.
  bool empty() const noexcept { return first == last; }
};

/// Base of every counted object: an intrusive count of holders, 1 from
/// construction on, never 0 while the object lives.
///
/// Whoever creates an object holds its first reference; a holder that keeps a
/// pointer takes its own with `Attach` and gives it back with `Detach`. The
/// `Detach` that finds the count at 1 destroys the object through `Destroy`,
/// so counted objects that are detached to the end must come from `new`.
/// Counting is neither atomic nor locked.
///
///   Quon::Heap* heap = Quon::NewDefaultHeap(4096);  // count 1, ours
///   heap->Attach();                                 // count 2
///   heap->Detach(); heap->Detach();                 // destroyed; returns 0
class QUON_EXPORT Attachment {
 public:
  /// A new object: its creator holds the first reference.
  Attachment() noexcept : references(1) {}
  /// A copy is a new object: it starts with its own count of 1.
  Attachment(Attachment const&) noexcept : references(1) {}
  /// Assignment never changes either count.
  Attachment& operator=(Attachment const&) noexcept { return *this; }
  virtual ~Attachment();

  /// Deletes the object (`delete this`); reached by the last `Detach`.
  virtual void Destroy();

  /// Takes one reference. Works on const objects: the count is mutable.
  void Attach() const noexcept { ++references; }

  /// Gives back one reference and returns how many are left. At a count of 1
  /// the object is destroyed (the count is not lowered first, so a live object
  /// never shows 0) and the result is 0; the caller must not touch it again.
  std::uint32_t Detach() const {
    if (references == 1) {
      const_cast<Attachment*>(this)->Destroy();
      return 0;
    }
    return --references;
  }

 protected:
  /// Number of holders of this object.
  mutable std::uint32_t references;
};

namespace Quon {

class Error;

/// Root of the pluggable services (formatter, heap, name table, lexer,
/// parser, phase): a counted object with a dump and an error hook.
/// `Attachment` is a virtual base, so a class built on several interfaces
/// (an interpreter that is also a formatter) holds one count.
class QUON_EXPORT Component : public virtual Attachment {
 public:
  Component() = default;
  ~Component() override;

  /// Writes ` {class {Quon::Component}} {references {N}}`.
  virtual void Insert(std::ostream& stream) const;

  /// The component's error hook. The default raises a copy of `error` as a
  /// `Quon::Error` exception and so never returns; a plug-in overrides it to
  /// collect errors instead.
  virtual void OnError(Error& error) const;
};

/// Root of shared data objects (bound values, environments, modules): a
/// counted object whose default dump writes nothing at all.
class QUON_EXPORT Value : public Attachment {
 public:
  /// Construction and copying start the count at 1; assignment changes no
  /// count.
  ///@{
  Value() noexcept = default;
  Value(Value const&) noexcept = default;
  Value& operator=(Value const&) noexcept = default;
  ///@}
  ~Value() override;

  /// Writes the value's dump; a bare `Value` writes nothing.
  virtual void Insert(std::ostream& stream) const;
};

}  // namespace Quon

#endif  // QUON_OBJECT_H
