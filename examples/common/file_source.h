// SPDX-License-Identifier: MIT
// A regular file as a `Quon::TextSource`: what a host hands a plug-in that
// reads a module's text in pieces (`Quon::Streaming`), so that the host need
// not hold the file whole either.
//
//   examples::FileSource file;
//   if (!file.Open(path, problem)) Refuse("cannot read '" + path + "': " + problem);
//   streaming->Compile(interpreter, module, file);
#ifndef QUON_EXAMPLES_COMMON_FILE_SOURCE_H
#define QUON_EXAMPLES_COMMON_FILE_SOURCE_H

#include <quon/plugin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>

#include "source_file.h"

namespace examples {

// Owns the open file, closed when it goes. It refuses what `ReadSourceFile`
// refuses, with the same problems, and reads at most `kMaxSourceBytes`.
class FileSource final : public Quon::TextSource {
 public:
  FileSource() = default;
  ~FileSource() { Close(); }
  FileSource(FileSource const&) = delete;
  FileSource& operator=(FileSource const&) = delete;

  // Opens the regular file at `path`; false, with the problem (which does
  // not repeat the path), when `ReadSourceFile` would refuse it.
  bool Open(std::string const& path, std::string& problem) {
    Close();
    struct stat status {};
    int const file = detail::OpenRegular(path, status, problem);
    if (file < 0) return false;
    if (static_cast<unsigned long long>(status.st_size) > kMaxSourceBytes) {
      problem = detail::TooLarge();
      ::close(file);
      return false;
    }
    file_ = file;
    path_ = path;
    read_ = 0;
    problem_.clear();
    opened_ = Stamp(status);
    return true;
  }

  std::size_t Read(char* buffer, std::size_t size) override {
    if (file_ < 0 || !problem_.empty()) return 0;
    for (;;) {
      ssize_t const count = ::read(file_, buffer, size);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        problem_ = "cannot read '" + path_ + "': " + std::strerror(errno);
        return 0;
      }
      read_ += static_cast<std::size_t>(count);
      if (read_ > kMaxSourceBytes) {
        problem_ = "cannot read '" + path_ + "': " + detail::TooLarge();
        return 0;
      }
      return static_cast<std::size_t>(count);
    }
  }

  // False, with the problem, when the file changed (its size or the time
  // it was last written) since it was opened: its text would not be the
  // one read before.
  bool Rewind() override {
    if (file_ < 0) return false;
    struct stat status {};
    if (::fstat(file_, &status) != 0 || Stamp(status) != opened_) {
      problem_ = "cannot read '" + path_ + "': the file changed while it was read";
      return false;
    }
    if (::lseek(file_, 0, SEEK_SET) != 0) return false;
    read_ = 0;
    problem_.clear();
    return true;
  }

  std::string GetProblem() const override { return problem_; }

  // Closes the file, so that a host with many inputs holds few open; the
  // path stays, for `Reopen`.
  void Close() {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
  }
  // Opens the file of the last `Open` again, unless it is open; false, with
  // the problem, as `Open`.
  bool Reopen(std::string& problem) { return file_ >= 0 || Open(std::string(path_), problem); }

  // The whole text, read again from the start (the file opened again if it
  // was closed, and closed after), into `text`; false, with the problem,
  // when it cannot be.
  bool ReadAll(std::string& text, std::string& problem) {
    text.clear();
    bool const was_open = file_ >= 0;
    if (!Reopen(problem)) {
      problem = "cannot read '" + path_ + "': " + problem;
      return false;
    }
    if (!Rewind()) {
      problem = "cannot read '" + path_ + "' again";
      return false;
    }
    // Room for the size it has now, so that the text is not copied as it
    // grows (a file that grew meanwhile only costs that).
    struct stat status {};
    if (::fstat(file_, &status) == 0 && status.st_size > 0) {
      text.reserve(static_cast<std::size_t>(std::min<unsigned long long>(
          static_cast<unsigned long long>(status.st_size), kMaxSourceBytes)));
    }
    char buffer[1 << 16];
    while (std::size_t const count = Read(buffer, sizeof buffer)) text.append(buffer, count);
    problem = problem_;
    if (!was_open) Close();
    return problem.empty();
  }

 private:
  // What tells one state of the file from another: its size and the time
  // it was last written.
  static std::tuple<long long, long long, long long> Stamp(struct stat const& status) {
    return {static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
            static_cast<long long>(status.st_mtim.tv_nsec)};
  }

  int file_ = -1;
  std::tuple<long long, long long, long long> opened_{};
  std::string path_;
  std::size_t read_ = 0;
  std::string problem_;
};

}  // namespace examples

#endif  // QUON_EXAMPLES_COMMON_FILE_SOURCE_H
