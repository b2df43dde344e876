// SPDX-License-Identifier: MIT
/// \file
/// Object model: how the framework's objects are counted, held, viewed and
/// dumped.
///
/// Everything that a host and its language plug-ins keep by pointer
/// (services, bound values, environments, modules, module states,
/// interpreters) is counted through the intrusive base `Attachment`. Derive
/// from `Quon::Component` to write a service (formatter, heap, name table,
/// lexer, parser, phase) and from `Quon::Value` to write data that
/// environments bind. Hold any of them in a `Quon::Handle`, which gives its
/// reference back when it goes, also when an exception passes. Text and
/// arrays cross every interface as the two-pointer views `Substring` and
/// `Range`; `Substring<char const>` converts to and from `std::string_view`.
/// `Quon::Substring`, `Quon::Range` and `Quon::Attachment` name the same
/// global types.
///
/// Ownership: a factory function or `new` hands its caller one reference;
/// an object that keeps a pointer takes one of its own; a lookup lends a
/// pointer without one, valid only while its owner keeps the object. The
/// `Detach` that gives back the last reference destroys the object.
///
/// Views own nothing. A view that an operation returns points into the
/// object that returned it and lives only as long as that operation says
/// (typically until the object is changed or destroyed); text that must
/// outlive it is copied into a `std::string`.
///
/// Threads: the library and its plug-ins are used from one thread at a time.
/// Counts are plain integers, neither atomic nor locked, and the library
/// takes no lock. The shared default objects (the default formatter, the
/// ready module state, the identity phase, the interpreter's empty
/// environment) are process-wide and counted the same way, so two threads
/// that each use objects of their own still share them. A multi-threaded
/// host keeps every Quon object on one thread, serialises every call into
/// Quon and its plug-ins with one lock, or runs one process per worker.
///
/// Dumps: every object describes itself on a stream as a brace-list dump,
/// records ` {key {value}}` back to back, starting with ` {class {...}}` and,
/// for counted objects, ` {references {...}}`.
///
///   auto environment = Quon::Adopt(Quon::NewDefaultEnvironment());
///   std::cout << *environment;  // " {class {Quon::Environment}} ..."; freed at scope end
#ifndef QUON_OBJECT_H
#define QUON_OBJECT_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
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

template <class T>
class Substring;

namespace Quon {
namespace detail {
/// True for the texts other than views that a view of `Char` compares with:
/// whatever converts to a standard string view of `Char`.
template <class Text, class Char>
struct IsOtherText
    : std::integral_constant<
          bool, std::is_convertible<Text const&, std::basic_string_view<Char>>::value> {};
template <class T, class Char>
struct IsOtherText<::Substring<T>, Char> : std::false_type {};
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
  /// Views the characters of a standard string view (read-only views only).
  template <class U = T, std::enable_if_t<std::is_const<U>::value, int> = 0>
  Substring(std::basic_string_view<value_type> text) noexcept  // NOLINT
      : first(text.data()), last(text.data() + text.size()) {}

  /// The same characters as a standard string view. The empty view gives the
  /// empty string view at null, never the all-ones address.
  operator std::basic_string_view<value_type>() const noexcept {  // NOLINT
    return empty() ? std::basic_string_view<value_type>()
                   : std::basic_string_view<value_type>(first, size());
  }

  /// Compares the viewed characters, not the pointers: views of equal text
  /// are equal wherever they point, and every empty view equals "". The other
  /// side may be a view or anything that converts to a standard string view
  /// (a string, a string view, a NUL-terminated text).
  ///@{
  friend bool operator==(Substring const& a, Substring const& b) noexcept {
    return std::basic_string_view<value_type>(a) == std::basic_string_view<value_type>(b);
  }
  friend bool operator!=(Substring const& a, Substring const& b) noexcept { return !(a == b); }
  template <class Text,
            std::enable_if_t<Quon::detail::IsOtherText<Text, value_type>::value, int> = 0>
  friend bool operator==(Substring const& a, Text const& b) noexcept {
    return std::basic_string_view<value_type>(a) == std::basic_string_view<value_type>(b);
  }
  template <class Text,
            std::enable_if_t<Quon::detail::IsOtherText<Text, value_type>::value, int> = 0>
  friend bool operator==(Text const& a, Substring const& b) noexcept {
    return std::basic_string_view<value_type>(a) == std::basic_string_view<value_type>(b);
  }
  template <class Text,
            std::enable_if_t<Quon::detail::IsOtherText<Text, value_type>::value, int> = 0>
  friend bool operator!=(Substring const& a, Text const& b) noexcept {
    return !(a == b);
  }
  template <class Text,
            std::enable_if_t<Quon::detail::IsOtherText<Text, value_type>::value, int> = 0>
  friend bool operator!=(Text const& a, Substring const& b) noexcept {
    return !(a == b);
  }
  ///@}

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
    // Lowered first, so that the common case is one decrement and a test;
    // the last reference is put back before `Destroy` runs, so the object's
    // destructor too sees a count of 1.
    if (__builtin_expect(--references != 0, 1)) return references;
    references = 1;
    const_cast<Attachment*>(this)->Destroy();
    return 0;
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

/// Holds one reference on a counted object and gives it back when it goes:
/// the owning pointer for everything built on `Attachment`.
///
/// A handle is made in one of two ways, spelled out at the call: `Adopt`
/// takes over a reference the caller already holds (what a factory or `new`
/// returns), `Share` takes a new one with `Attach` (a borrowed pointer the
/// handle must keep alive). Copying attaches, moving takes nothing and leaves
/// the source empty, destruction and `reset` detach, `release` hands the
/// reference back to the caller. A handle of a derived type converts to one of
/// its base, and a handle of `T` to one of `T const`. Assigning a handle the
/// object it already holds leaves the count unchanged. Like the count itself,
/// a handle is not safe to share between threads. It adds nothing to the
/// object: the size of a pointer, every operation inline.
///
///   auto heap = Quon::Handle<Quon::Heap>::Adopt(Quon::NewDefaultHeap(4096));
///   auto current = Quon::Share(Quon::Interpreter::Fetch());  // null or attached
template <class T>
class Handle {
 public:
  /// The empty handle: holds nothing.
  ///@{
  constexpr Handle() noexcept = default;
  constexpr Handle(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  ///@}

  /// Takes over the reference that the caller holds on `object` (null gives
  /// the empty handle); the count does not change.
  static Handle Adopt(T* object) noexcept { return Handle(object); }
  /// Takes a new reference on `object` (null gives the empty handle); the
  /// count goes up by 1.
  static Handle Share(T* object) noexcept {
    if (object) object->Attach();
    return Handle(object);
  }

  /// Copies attach; moves take the reference over and leave the source empty.
  ///@{
  Handle(Handle const& other) noexcept : object(other.object) {
    if (object) object->Attach();
  }
  Handle(Handle&& other) noexcept : object(other.release()) {}
  template <class U, std::enable_if_t<std::is_convertible<U*, T*>::value, int> = 0>
  Handle(Handle<U> const& other) noexcept  // NOLINT(google-explicit-constructor)
      : object(other.get()) {
    if (object) object->Attach();
  }
  template <class U, std::enable_if_t<std::is_convertible<U*, T*>::value, int> = 0>
  Handle(Handle<U>&& other) noexcept  // NOLINT(google-explicit-constructor)
      : object(other.release()) {}
  ///@}

  /// Replaces the held object: the new one is attached (copy) or taken over
  /// (move) before the old one is detached.
  Handle& operator=(Handle other) noexcept {
    swap(other);
    return *this;
  }

  /// Gives the reference back.
  ~Handle() {
    static_assert(std::is_base_of<Attachment, T>::value, "Handle holds counted objects only");
    if (object) object->Detach();
  }

  /// The held object, or null; borrowed: the count is not raised.
  T* get() const noexcept { return object; }
  /// The held object, which must not be null.
  ///@{
  T* operator->() const noexcept { return object; }
  T& operator*() const noexcept { return *object; }
  ///@}
  /// True when the handle holds an object.
  explicit operator bool() const noexcept { return object != nullptr; }

  /// Hands the reference to the caller, who must give it back with `Detach`;
  /// the handle is left empty. Returns null when it was empty.
  T* release() noexcept {
    T* held = object;
    object = nullptr;
    return held;
  }
  /// Gives the reference back now and leaves the handle empty.
  void reset() noexcept { Handle().swap(*this); }
  /// Exchanges the held objects; no count changes.
  void swap(Handle& other) noexcept {
    T* held = object;
    object = other.object;
    other.object = held;
  }

  /// Handles are equal when they hold the same object (or are both empty).
  ///@{
  friend bool operator==(Handle const& a, Handle const& b) noexcept { return a.object == b.object; }
  friend bool operator!=(Handle const& a, Handle const& b) noexcept { return a.object != b.object; }
  ///@}

 private:
  explicit Handle(T* adopted) noexcept : object(adopted) {}

  T* object = nullptr;
};

/// `Handle<T>::Adopt(object)` and `Handle<T>::Share(object)` with `T`
/// taken from the pointer.
///@{
template <class T>
Handle<T> Adopt(T* object) noexcept {
  return Handle<T>::Adopt(object);
}
template <class T>
Handle<T> Share(T* object) noexcept {
  return Handle<T>::Share(object);
}
///@}

/// The object model's global names, also reachable inside the namespace:
/// `Quon::Substring<char const>` is `Substring<char const>`.
///@{
using ::Attachment;
using ::Range;
using ::Substring;
///@}

}  // namespace Quon

#endif  // QUON_OBJECT_H
