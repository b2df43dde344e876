// SPDX-License-Identifier: MIT
// The protocol's base layer: each message is a header part (lines of
// `Name: value`, at least `Content-Length`, ended by an empty line) and a
// body of that many bytes, JSON text in UTF-8. Lines end with "\r\n"; a bare
// "\n" is taken too.
#ifndef QUON_LSP_PROTOCOL_TRANSPORT_H
#define QUON_LSP_PROTOCOL_TRANSPORT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace quon_lsp {

// Where messages come from: a pipe, or bytes in memory.
class Source {
 public:
  virtual ~Source() = default;
  // Reads at most `size` bytes into `buffer`: how many, 0 at the end of the
  // input (and on a read error).
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // True when a read would not wait.
  virtual bool Ready() = 0;
};

// Where messages go. False when the bytes could not all be written.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(std::string_view bytes) = 0;
};

// A file descriptor as a source or a sink (a write that fails ends all later
// ones).
class FileSource final : public Source {
 public:
  explicit FileSource(int file) : file_(file) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  bool Ready() override;

 private:
  int file_;
};
class FileSink final : public Sink {
 public:
  explicit FileSink(int file) : file_(file) {}
  bool Write(std::string_view bytes) override;

 private:
  int file_;
  bool failed_ = false;
};

// Splits a source into message bodies.
class Reader {
 public:
  // A header part above this size, or a body above `kMaxBody`, is refused.
  static constexpr std::size_t kMaxHeader = 8192;
  static constexpr std::size_t kMaxBody = std::size_t{64} << 20;

  enum class Result {
    kMessage,    // `body` holds the next body
    kBadHeader,  // a header part without a usable length, skipped; `problem` says why
    kEnd,        // the input ended (a message cut short included)
  };

  explicit Reader(Source& source) : source_(source) {}

  Result Next(std::string& body, std::string& problem);
  // True when the next `Next` would not wait for input.
  bool Ready() { return start_ < buffer_.size() || source_.Ready(); }

 private:
  // Makes at least `count` unread bytes buffered; false at the end.
  bool Fill(std::size_t count);
  // Discards the rest of a header part, through its empty line (`line_start`:
  // the next byte starts a line); false at the end.
  bool SkipHeader(bool line_start);
  // Discards `count` bytes of input, buffered or not; false at the end.
  bool Skip(std::size_t count);

  Source& source_;
  std::string buffer_;
  std::size_t start_ = 0;  // the first unread byte of `buffer_`
};

// Writes `body` as one message.
bool WriteMessage(Sink& sink, std::string_view body);

}  // namespace quon_lsp

#endif  // QUON_LSP_PROTOCOL_TRANSPORT_H
