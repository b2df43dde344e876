// SPDX-License-Identifier: MIT
// The window over a text read in pieces.
#include "front/window.h"

#include <algorithm>

namespace qn {

void TextWindow::Start() {
  bytes_.clear();
  usable_ = 0;
  base_ = 0;
  ended_ = false;
  More(0);
}

void TextWindow::Rewind() {
  if (source_.Rewind()) return;
  std::string problem = source_.GetProblem();
  throw ReadFailed{problem.empty() ? "the text cannot be read again" : std::move(problem)};
}

void TextWindow::ReadRest(Quon::TextSource& source, std::string& text) {
  for (;;) {
    std::size_t const held = text.size();
    text.resize(held + kPiece);
    std::size_t const count = source.Read(&text[held], kPiece);
    text.resize(held + std::min(count, kPiece));
    if (count == 0) {
      std::string problem = source.GetProblem();
      if (!problem.empty()) throw ReadFailed{std::move(problem)};
      return;
    }
    if (text.size() >= kLongest) throw TooLong{};
  }
}

bool TextWindow::ReadPiece() {
  if (ended_) return false;
  std::size_t const held = bytes_.size();
  bytes_.resize(held + kPiece);
  std::size_t const count = source_.Read(bytes_.data() + held, kPiece);
  bytes_.resize(held + std::min(count, kPiece));
  peak_ = std::max(peak_, bytes_.capacity());
  if (count == 0) {
    ended_ = true;
    std::string problem = source_.GetProblem();
    if (!problem.empty()) throw ReadFailed{std::move(problem)};
    return false;
  }
  if (base_ + bytes_.size() >= kLongest) throw TooLong{};
  return true;
}

bool TextWindow::More(std::size_t keep) {
  keep = std::min(keep, usable_);
  std::size_t const was = usable_;
  // Each byte is looked at once, however long its line.
  std::size_t searched = was;
  for (;;) {
    auto const from =
        std::make_reverse_iterator(bytes_.begin() + static_cast<std::ptrdiff_t>(searched));
    auto const last = std::find(bytes_.rbegin(), from, '\n');
    if (last != from) {
      usable_ = static_cast<std::size_t>(last.base() - bytes_.begin());
      break;
    }
    searched = bytes_.size();
    if (!ReadPiece()) {
      if (bytes_.size() == was) return false;
      usable_ = bytes_.size();
      break;
    }
  }
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(keep));
  usable_ -= keep;
  base_ += keep;
  return true;
}

}  // namespace qn
