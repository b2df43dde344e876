// SPDX-License-Identifier: MIT
// Content-Length framing over a source and a sink.
#include "protocol/transport.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quon_lsp {

namespace {

// The value of `line` when it is the `Content-Length` header (the name's
// case ignored), else npos; `bad` is set when it is that header with a value
// that is no length.
std::size_t ContentLength(std::string_view line, bool& bad) {
  constexpr std::string_view name = "content-length:";
  if (line.size() < name.size()) return std::string_view::npos;
  // Only the incoming character is lowered, since `name` is lower case already. The colon is part
  // of the match, so a longer name with the same beginning is not taken.
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return std::string_view::npos;
  }
  std::string_view value = line.substr(name.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  std::size_t length = 0;
  // At most 12 digits are taken, so `length` stays below 10^12 and cannot overflow 64 bits. For "
  // 42" the trimmed value is "42" and `length` goes 4, then 42.
  if (value.empty() || value.size() > 12) bad = true;
  for (char c : value) {
    if (c < '0' || c > '9') bad = true;
    if (!bad) length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  // `bad` is not cleared here and `Next` passes the same flag for each line, so one bad length
  // spoils the whole header part even when a good one follows.
  return bad ? std::string_view::npos : length;
}

}  // namespace

std::size_t FileSource::Read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t const count = ::read(file_, buffer, size);
    // A signal may interrupt the call before a byte is read; returning 0 for it would look like
    // the end of the input.
    if (count < 0 && errno == EINTR) continue;
    return count < 0 ? 0 : static_cast<std::size_t>(count);
  }
}

bool FileSource::Ready() {
  pollfd entry{file_, POLLIN, 0};
  int result = 0;
  do {
    // With a timeout of 0 the call returns at once. A closed pipe counts as ready too, since
    // reading it gives the end without waiting.
    result = ::poll(&entry, 1, 0);
  } while (result < 0 && errno == EINTR);
  return result > 0;
}

bool FileSink::Write(std::string_view bytes) {
  // The system may take only part of the bytes, so the loop goes on with the rest. Once `failed_`
  // is set nothing more is written, so no message follows one that was cut short.
  while (!failed_ && !bytes.empty()) {
    ssize_t const count = ::write(file_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      failed_ = true;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return !failed_;
}

bool Reader::Fill(std::size_t count) {
  // Consumed bytes are dropped once they fill half the buffer, which keeps the moves cheap: with
  // 600 of 1000 bytes read, 400 move. This resets `start_` and ends any view into `buffer_`.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  while (buffer_.size() - start_ < count) {
    char chunk[1 << 16];
    std::size_t const read = source_.Read(chunk, sizeof chunk);
    if (read == 0) return false;
    buffer_.append(chunk, read);
  }
  return true;
}

bool Reader::Skip(std::size_t count) {
  while (count > 0) {
    // `Fill(1)` reads only when nothing is unread, and then one chunk of at most 64 KiB, so a
    // large body is discarded without being held whole.
    if (!Fill(1)) return false;
    std::size_t const taken = std::min(count, buffer_.size() - start_);
    start_ += taken;
    count -= taken;
  }
  return true;
}

bool Reader::SkipHeader(bool line_start) {
  bool empty = line_start;  // the line being read is empty so far
  for (;;) {
    if (start_ == buffer_.size() && !Fill(1)) return false;
    char const c = buffer_[start_++];
    if (c == '\n') {
      if (empty) return true;
      empty = true;
    } else if (c != '\r') {
      empty = false;
    }
  }
}

Reader::Result Reader::Next(std::string& body, std::string& problem) {
  std::size_t length = std::string_view::npos;
  bool bad = false;
  bool any = false;  // a header line was read
  std::size_t header = 0;
  for (;;) {
    // One line, without its end.
    std::size_t end = std::string::npos;
    for (;;) {
      end = buffer_.find('\n', start_);
      if (end != std::string::npos) break;
      if (buffer_.size() - start_ + header > kMaxHeader) {
        problem = "a header part of more than " + std::to_string(kMaxHeader) + " bytes";
        return SkipHeader(false) ? Result::kBadHeader : Result::kEnd;
      }
      // Asking for one byte more than is unread forces a read. `Fill` may move `start_`, so the
      // search begins again from it.
      if (!Fill(buffer_.size() - start_ + 1)) return Result::kEnd;
    }
    std::string_view line(buffer_.data() + start_, end - start_);
    header += line.size() + 1;
    start_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      if (!any) continue;  // blank lines between messages
      break;
    }
    any = true;
    std::size_t const value = ContentLength(line, bad);
    if (value != std::string_view::npos) length = value;
    if (header > kMaxHeader) {
      problem = "a header part of more than " + std::to_string(kMaxHeader) + " bytes";
      // `start_` is already past the complete line, so the skipping begins at a line start, unlike
      // in the case above.
      return SkipHeader(true) ? Result::kBadHeader : Result::kEnd;
    }
  }
  if (bad || length == std::string_view::npos) {
    problem = bad ? "a Content-Length that is no length" : "a header part without Content-Length";
    return Result::kBadHeader;
  }
  if (length > kMaxBody) {
    problem = "a body of more than " + std::to_string(kMaxBody) + " bytes";
    // The length is known here, so the body can be skipped and the following call starts at the
    // next message.
    return Skip(length) ? Result::kBadHeader : Result::kEnd;
  }
  if (!Fill(length)) return Result::kEnd;
  body.assign(buffer_, start_, length);
  start_ += length;
  return Result::kMessage;
}

bool WriteMessage(Sink& sink, std::string_view body) {
  // The length counts bytes, not characters.
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  message.append(body.data(), body.size());
  return sink.Write(message);
}

}  // namespace quon_lsp
