// SPDX-License-Identifier: MIT
/// \file
/// Diagnostics: where a problem is (`Quon::Tag`), what it is
/// (`Quon::Error`), and how it leaves the framework (`Quon::OnError`).
///
/// A language builds an `Error` for every problem it finds, with the span of
/// the item at fault (`Node::GetError`, or `Quon::Error(code, token.GetTag())`;
/// `Token::GetError` also adds the lexeme and the token's code, context that
/// a plug-in leaves out of what it reports), and adds the text items from
/// which a host composes its message, joined by ": " (`quon/plugin.h`). The error
/// then goes either to a component's `OnError` hook, which a plug-in
/// overrides to collect errors for a failed module state, or to
/// `Quon::OnError`, which throws it to the host as a `Quon::Error`
/// exception. Absence and refusal are never reported by exceptions: the
/// framework throws diagnostics and the standard library's own exceptions
/// (`std::bad_alloc`, `std::length_error`), nothing else.
///
/// Both types are plain values, copied freely. A tag's handle names the
/// source for the language and the host; the framework never reads it. The
/// raw details that `Error::GetDetails()` returns are a view into the error,
/// valid until the next item is added or the error is assigned to or goes;
/// an item that contains a TAB reads back as two items.
///
///   Quon::Error error(404, token.GetTag());
///   error << "unknown name" << name;  // two items
///   try { Quon::OnError(error); } catch (Quon::Error const& raised) { raised.GetDetails(": "); }
#ifndef QUON_DIAGNOSTICS_H
#define QUON_DIAGNOSTICS_H

#include <string>

#include "quon/object.h"

namespace Quon {

/// A source span: where it starts, where it ends (a position, not a length)
/// and an opaque handle naming the source. A plain value, copied freely.
/// The tag made without arguments (both positions 0xFFFFFFFF, null handle)
/// means "no position". The framework never dereferences the handle.
///
///   Quon::Tag word(3, 7, source);
///   Quon::Tag both = word + Quon::Tag(10, 15, source);  // spans 3 to 15
class QUON_EXPORT Tag {
 public:
  /// A span from `start` to `end` in the source named by `source`; with no
  /// arguments, the no-position tag.
  Tag(unsigned int start = 0xFFFFFFFF, unsigned int end = 0xFFFFFFFF,
      void* source = nullptr) noexcept
      : offset(start), extent(end), handle(source) {}

  /// Where the span starts.
  unsigned int GetOffset() const noexcept { return offset; }
  /// Where the span ends: a position, not a length.
  unsigned int GetExtent() const noexcept { return extent; }
  /// The source the span belongs to; opaque to the framework.
  void* GetHandle() const noexcept { return handle; }
  /// Change one field; the others stay.
  ///@{
  void SetOffset(unsigned int value) noexcept { offset = value; }
  void SetExtent(unsigned int value) noexcept { extent = value; }
  void SetHandle(void* value) noexcept { handle = value; }
  ///@}

  /// Takes `right`'s extent; offset and handle stay. Returns this tag.
  Tag& operator+=(Tag const& right) noexcept;

 private:
  unsigned int offset;
  unsigned int extent;
  void* handle;
};

/// A copy of `left` with `right`'s extent: from the start of `left` to the end
/// of `right`. The operands are not ordered.
QUON_EXPORT Tag operator+(Tag const& left, Tag const& right) noexcept;

/// One diagnostic: a tag, a numeric code and a list of text items from which a
/// host composes its message. Each item is stored followed by one TAB, so the
/// raw details are empty or end with a TAB; items are only ever added.
/// A plain value; thrown as itself by `OnError`.
///
///   Quon::Error error(12, token_tag);
///   error << "unknown name" << name;     // two items
///   error.GetDetails(": ");              // "unknown name: x"
class QUON_EXPORT Error {
 public:
  /// An error with `code` (0 when not given) and `tag` (the no-position tag
  /// when not given), without items.
  ///@{
  Error();
  explicit Error(unsigned int code);
  Error(unsigned int code, Tag const& tag);
  ///@}
  /// Copies and moves take tag, code and details; a copy has details of its
  /// own. A moved-from error has no items.
  ///@{
  Error(Error const& other);
  Error(Error&& other) noexcept;
  Error& operator=(Error const& other);
  Error& operator=(Error&& other) noexcept;
  ///@}
  ~Error();

  /// Which diagnostic this is.
  unsigned int GetCode() const noexcept { return code; }
  /// A copy of the tag.
  Tag GetTag() const noexcept { return tag; }
  /// The tag's fields.
  ///@{
  unsigned int GetOffset() const noexcept { return tag.GetOffset(); }
  unsigned int GetExtent() const noexcept { return tag.GetExtent(); }
  void* GetHandle() const noexcept { return tag.GetHandle(); }
  ///@}

  /// Adds one item: its characters exactly, then a TAB. All or nothing: if
  /// storage runs out, `std::bad_alloc` leaves the details as they were. A TAB
  /// inside an item splits it into two items for every later reader.
  void Append(Substring<char const> item);

  /// The raw details, the TAB after every item included. Valid until the next
  /// item is added or the error is assigned to or destroyed.
  Substring<char const> GetDetails() const noexcept;

  /// The items in order with `separator` between neighbours; an empty
  /// separator concatenates them. Empty when there are no items.
  std::string GetDetails(Substring<char const> separator) const;

 private:
  Tag tag;
  unsigned int code;
  std::string details;
};

/// Item operators: each adds one item (as `Append`) and returns `error` so that
/// calls chain. A `char` adds that one character, whatever it is; a C string
/// must not be null. There is no operator for numbers: format them first.
///@{
QUON_EXPORT Error& operator<<(Error& error, char item);
QUON_EXPORT Error& operator<<(Error& error, char const* item);
QUON_EXPORT Error& operator<<(Error& error, Substring<char const> item);
QUON_EXPORT Error& operator<<(Error& error, Substring<char> item);
QUON_EXPORT Error& operator<<(Error& error, std::string const& item);
///@}

/// Raises a copy of `error` (tag, code and details) as an exception of type
/// `Quon::Error`; never returns normally. `error` itself is left unchanged.
[[noreturn]] QUON_EXPORT void OnError(Error& error);

}  // namespace Quon

#endif  // QUON_DIAGNOSTICS_H
