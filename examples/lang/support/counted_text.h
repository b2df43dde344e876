// SPDX-License-Identifier: MIT
// `CountedText`: a stream buffer that collects text in memory and counts it
// in an account (budget.h) as it grows, so that writing a value whose text
// is far larger than the value (a host list whose items share sublists)
// stops at the memory budget, with `OverBudget`, or at the deadline, with
// `OverTime`, instead of after it. A stream on it must let those through:
// `exceptions(std::ios::badbit)`.
//
//   CountedText buffer(budget::Current());
//   std::ostream stream(&buffer);
//   stream.exceptions(std::ios::badbit);
//   Write(stream, value, false);  // buffer.text() holds it
#ifndef QN_COUNTED_TEXT_H
#define QN_COUNTED_TEXT_H

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>

#include "support/budget.h"

namespace qn {

class CountedText final : public std::streambuf {
 public:
  // Counts in `account`, which must outlive the buffer.
  explicit CountedText(budget::Account& account) : account_(account) {}
  ~CountedText() override { account_.Give(counted_); }
  CountedText(CountedText const&) = delete;
  CountedText& operator=(CountedText const&) = delete;

  std::string const& text() const { return text_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Grow(1);
    text_ += traits_type::to_char_type(c);
    return c;
  }
  std::streamsize xsputn(char const* bytes, std::streamsize count) override {
    Grow(static_cast<std::size_t>(count));
    text_.append(bytes, static_cast<std::size_t>(count));
    return count;
  }

 private:
  // Counts room for `count` bytes more before they are added.
  void Grow(std::size_t count) {
    budget::Spend(count);
    if (text_.size() + count <= counted_) return;
    std::size_t const need = text_.size() + count - counted_;
    std::size_t more = std::max({need, counted_ / 2, std::size_t{256}});
    std::size_t const room =
        account_.memory() > account_.used() ? account_.memory() - account_.used() : 0;
    if (more > room) more = need;  // near the budget: just enough
    account_.Take(more);
    counted_ += more;
  }

  budget::Account& account_;
  std::string text_;
  std::size_t counted_ = 0;  // the bytes counted in the account
};

}  // namespace qn

#endif  // QN_COUNTED_TEXT_H
