// SPDX-License-Identifier: MIT
// Loading a language plug-in by its installed name and taking one
// interpreter from it, through the public plug-in entry points only.
#ifndef QUON_EMBED_LANGUAGE_H
#define QUON_EMBED_LANGUAGE_H

#include <quon/quon.h>

#include <string>

namespace embed {

// A loaded plug-in: owns the shared object, a reference on its library
// object and one on its interpreter, and gives them back (and unloads) when
// it goes, so everything the interpreter made must be gone before.
class Language {
 public:
  Language() = default;
  ~Language();
  Language(Language const&) = delete;
  Language& operator=(Language const&) = delete;

  // Loads the plug-in `name` ("quon-lang" is the file libquon-lang.so in
  // the plug-in folder beside this program; a path with a '/' is used as
  // it is). On failure says why in `problem` and returns false.
  bool Load(std::string const& name, std::string& problem);

  Quon::Interpreter& interpreter() const { return *interpreter_; }

 private:
  void* handle_ = nullptr;
  Quon::Library* library_ = nullptr;
  Quon::Handle<Quon::Interpreter> interpreter_;
};

}  // namespace embed

#endif  // QUON_EMBED_LANGUAGE_H
