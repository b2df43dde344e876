// Reading a source file whole.
#ifndef QUON_RUN_SOURCE_H
#define QUON_RUN_SOURCE_H

#include <string>

namespace quon_run {

// Reads the file at `path` into `text`. On failure returns false and says
// why in `problem` (the system's reason, e.g. "No such file or directory").
bool ReadSource(std::string const& path, std::string& text, std::string& problem);

}  // namespace quon_run

#endif  // QUON_RUN_SOURCE_H
