// Reading a source file whole.
#include "source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quon_run {

bool ReadSource(std::string const& path, std::string& text, std::string& problem) {
  int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    problem = std::strerror(errno);
    return false;
  }
  text.clear();
  char buffer[1 << 16];
  for (;;) {
    ssize_t count = ::read(file, buffer, sizeof buffer);
    // A signal that arrives before any bytes do interrupts the read, which is then tried again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Taken before `close`, which may change `errno`. `text` keeps what was read so far.
      problem = std::strerror(errno);
      ::close(file);
      return false;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(file);
  return true;
}

}  // namespace quon_run
