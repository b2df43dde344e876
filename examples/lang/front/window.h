// SPDX-License-Identifier: MIT
// `TextWindow`: the part of a module's text that the scanner works on, read
// from a host's `Quon::TextSource` a piece at a time, so that a long text is
// never held whole.
//
// The window always ends just after a line break, or where the text ends.
// No token of Qn holds a line break (a string ends at its line's end, a
// comment before it), so no token is ever cut by the window's end: the
// scanner asks for more only between tokens. The window owns its bytes; a
// pointer into them holds until the next `More`.
//
//   TextWindow window(source);
//   if (!window.Start()) ...;  // the source could not read
//   while (scanning) { ... window.More(keep) ... }
#ifndef QN_WINDOW_H
#define QN_WINDOW_H

#include <quon/plugin.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qn {

class TextWindow {
 public:
  // The bytes asked of the source at once.
  static constexpr std::size_t kPiece = std::size_t{64} << 10;
  // The least room a read is given before the window grows.
  static constexpr std::size_t kLeast = std::size_t{4} << 10;
  // A text this long or longer cannot be compiled: its offsets would not
  // fit a tag.
  static constexpr std::size_t kLongest = 0xFFFFFFFFu;

  // Thrown by `Start` and `More` when the source fails, with its problem.
  struct ReadFailed {
    std::string problem;
  };
  // Thrown by `Start` and `More` once the text reaches `kLongest` bytes.
  struct TooLong {};

  explicit TextWindow(Quon::TextSource& source) : source_(source) {}
  TextWindow(TextWindow const&) = delete;
  TextWindow& operator=(TextWindow const&) = delete;

  // Forgets what it held and reads the first piece from where the source
  // stands (its start, after a rewind).
  void Start();
  // Reads on, dropping nothing, until the window holds more than `size`
  // bytes or the whole rest of the text.
  void Reach(std::size_t size) {
    while (usable_ <= size && More(0)) {
    }
  }
  // Takes the source back to the text's start; throws `ReadFailed` when it
  // cannot go back.
  void Rewind();
  // Appends the rest of `source`'s text to `text`, throwing as `More` does.
  static void ReadRest(Quon::TextSource& source, std::string& text);
  // Drops the bytes before `keep` (an index into the window) and reads on
  // until the window holds more: at least one more line, or the rest of the
  // text. False when the window holds the text's end already (the bytes
  // before `keep` are dropped all the same).
  bool More(std::size_t keep);

  // The bytes of the window, `size()` of them; the first is the text's byte
  // at offset `base()`.
  char const* data() const { return bytes_.data(); }
  std::size_t size() const { return usable_; }
  std::size_t base() const { return base_; }
  Quon::TextSource& source() const { return source_; }
  // The most bytes the window held at once, what it read ahead included.
  std::size_t peak() const { return peak_; }
  // Whether the window reaches the end of the text.
  bool ended() const { return ended_ && usable_ == held_; }

 private:
  // Reads one piece after what the window holds; false at the text's end.
  bool ReadPiece();

  Quon::TextSource& source_;
  std::vector<char> bytes_;  // the window, what was read past its end, room
  std::size_t held_ = 0;     // the bytes read: the window and past its end
  std::size_t usable_ = 0;   // the window's bytes: up to its last line break
  std::size_t base_ = 0;
  bool ended_ = false;  // the source gave its last byte
  std::size_t peak_ = 0;
};

}  // namespace qn

#endif  // QN_WINDOW_H
