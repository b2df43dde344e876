// SPDX-License-Identifier: MIT
// Reading a program's source file whole, for the example host and language.
#ifndef QUON_EXAMPLES_COMMON_SOURCE_FILE_H
#define QUON_EXAMPLES_COMMON_SOURCE_FILE_H

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace examples {

// Source files above this size are refused. Real programs are far smaller,
// and without a bound a name such as /dev/zero would be read until memory
// ran out.
inline constexpr std::size_t kMaxSourceBytes = std::size_t{256} << 20;

// Reads the file at `path` whole into `text` (replacing what it held). On
// failure returns false and says why in `problem`.
inline bool ReadSourceFile(std::string const& path, std::string& text, std::string& problem) {
  int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    problem = std::strerror(errno);
    return false;
  }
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
      problem = "file too large (over " + std::to_string(kMaxSourceBytes >> 20) + " MiB)";
      ::close(file);
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(file);
  return true;
}

}  // namespace examples

#endif  // QUON_EXAMPLES_COMMON_SOURCE_FILE_H
