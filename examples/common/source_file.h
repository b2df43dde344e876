// SPDX-License-Identifier: MIT
// Reading a program's source whole, for the example host and language.
#ifndef QUON_EXAMPLES_COMMON_SOURCE_FILE_H
#define QUON_EXAMPLES_COMMON_SOURCE_FILE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace examples {

// Sources above this size are refused. Real programs are far smaller, and
// without a bound a name such as /dev/zero would be read until memory ran
// out.
inline constexpr std::size_t kMaxSourceBytes = std::size_t{256} << 20;

namespace detail {

// Why a file over `kMaxSourceBytes` is refused.
inline std::string TooLarge() {
  return "file too large (over " + std::to_string(kMaxSourceBytes >> 20) + " MiB)";
}

// Reads the open file `file` to its end into `text` (replacing what it held)
// and closes it. On failure returns false and says why in `problem`.
inline bool ReadWhole(int file, std::string& text, std::string& problem) {
  text.clear();
  char buffer[1 << 16];
  for (;;) {
    ssize_t count = ::read(file, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      problem = std::strerror(errno);
      ::close(file);
      return false;
    }
    if (count == 0) break;
    if (text.size() + static_cast<std::size_t>(count) > kMaxSourceBytes) {
      problem = TooLarge();
      ::close(file);
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(file);
  return true;
}

// What a file that is not a regular one is, for the message that refuses it.
inline char const* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// Opens the regular file at `path` for reading and returns it, with its
// `status` once open; -1, with the problem (which does not repeat the path),
// for a path that holds a NUL byte (the system would open the file named by
// the part before it) and for anything that is not a regular file: a named
// pipe would wait for a writer for ever, a terminal or /dev/stdin would read
// the host's standard input, a device might never end.
inline int OpenRegular(std::string const& path, struct stat& status, std::string& problem) {
  if (path.find('\0') != std::string::npos) {
    problem = "the path holds a NUL byte";
    return -1;
  }
  // Looked at before it is opened, so that opening has no effect on a device;
  // and again once open, in case the name was changed in between. Opening
  // does not wait, even on a named pipe.
  if (::stat(path.c_str(), &status) != 0) {
    problem = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    problem = std::string(KindOf(status.st_mode)) + ", not a regular file";
    return -1;
  }
  int const file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file < 0) {
    problem = std::strerror(errno);
    return -1;
  }
  if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    problem = "not a regular file";
    ::close(file);
    return -1;
  }
  return file;
}

}  // namespace detail

// Reads the regular file at `path` whole into `text` (replacing what it
// held), refusing what `detail::OpenRegular` refuses. On failure returns
// false and says why in `problem`, which does not repeat the path.
inline bool ReadSourceFile(std::string const& path, std::string& text, std::string& problem) {
  struct stat status {};
  int const file = detail::OpenRegular(path, status, problem);
  if (file < 0) return false;
  // Room for the whole file at once, rather than a string that grows by
  // copying itself as it is read.
  auto size = static_cast<std::size_t>(status.st_size);
  if (size <= kMaxSourceBytes) text.reserve(size);
  return detail::ReadWhole(file, text, problem);
}

// Reads the process's standard input to its end into `text`, with the same
// bound as a file. On failure returns false and says why in `problem`.
inline bool ReadStandardInput(std::string& text, std::string& problem) {
  int file = ::dup(STDIN_FILENO);
  if (file < 0) {
    problem = std::strerror(errno);
    return false;
  }
  return detail::ReadWhole(file, text, problem);
}

}  // namespace examples

#endif  // QUON_EXAMPLES_COMMON_SOURCE_FILE_H
