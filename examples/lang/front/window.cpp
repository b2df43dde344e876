// SPDX-License-Identifier: MIT
// The window over a text read in pieces.
#include "front/window.h"

#include <algorithm>

namespace qn {

void TextWindow::Start() {
  held_ = 0;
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
  std::vector<char> piece(kPiece);
  for (;;) {
    std::size_t const count = std::min(source.Read(piece.data(), kPiece), kPiece);
    if (count == 0) {
      std::string problem = source.GetProblem();
      if (!problem.empty()) throw ReadFailed{std::move(problem)};
      return;
    }
    text.append(piece.data(), count);
    if (text.size() >= kLongest) throw TooLong{};
  }
}

bool TextWindow::ReadPiece() {
  if (ended_) return false;
  // A piece is read into the room left; more room (cleared) is made only
  // when little is left, so a short text never takes more than one piece.
  if (bytes_.size() - held_ < kLeast) {
    bytes_.resize(std::max(held_ + kPiece, 2 * bytes_.size()));
  }
  peak_ = std::max(peak_, bytes_.size());
  std::size_t const room = std::min(bytes_.size() - held_, kPiece);
  std::size_t const count = std::min(source_.Read(bytes_.data() + held_, room), room);
  held_ += count;
  if (count == 0) {
    ended_ = true;
    std::string problem = source_.GetProblem();
    if (!problem.empty()) throw ReadFailed{std::move(problem)};
    return false;
  }
  if (base_ + held_ >= kLongest) throw TooLong{};
  return true;
}

bool TextWindow::More(std::size_t keep) {
  keep = std::min(keep, usable_);
  if (ended()) return false;
  // What goes goes first, so that the room it leaves is read into.
  std::copy(bytes_.data() + keep, bytes_.data() + held_, bytes_.data());
  held_ -= keep;
  usable_ -= keep;
  base_ += keep;
  std::size_t const was = usable_;
  // Each byte is looked at once, however long its line.
  std::size_t searched = was;
  for (;;) {
    char const* const first = bytes_.data() + searched;
    char const* const last = bytes_.data() + held_;
    auto const found =
        std::find(std::make_reverse_iterator(last), std::make_reverse_iterator(first), '\n');
    if (found.base() != first) {
      usable_ = static_cast<std::size_t>(found.base() - bytes_.data());
      break;
    }
    searched = held_;
    if (!ReadPiece()) {
      if (held_ == was) return false;
      usable_ = held_;
      break;
    }
  }
  return true;
}

}  // namespace qn
