// SPDX-License-Identifier: MIT
// The template interpreter: compiles a module's text to a template (every
// partial and parent it names by a fixed name is looked for then, so that a
// missing one is an error at its tag), and executing the module makes its
// value, the render function, available in its exports. Options 2 and 3
// are the memory budget (bytes) and the time budget (milliseconds, 0 for
// none) of every render, as decimal text.
#ifndef MUSTACHE_FACE_INTERPRETER_H
#define MUSTACHE_FACE_INTERPRETER_H

#include <quon/quon.h>

#include <memory>

#include "face/session.h"

namespace mustache {

inline constexpr unsigned kMemoryOption = 2;
inline constexpr unsigned kTimeOption = 3;

class Interpreter final : public Quon::Interpreter {
 public:
  // `loader`, when given, is where every partial comes from; a reference is
  // held on it.
  explicit Interpreter(Quon::Loader* loader = nullptr);
  ~Interpreter() override;

  bool Compile(Quon::Module& module) override;
  bool Execute(Quon::Module& module) override;
  bool GetOption(unsigned int option, std::ostream& value) const override;
  bool SetOption(unsigned int option, std::istream& value) override;

 private:
  Quon::Handle<Quon::Loader> loader_;
  std::shared_ptr<Session> session_;
};

}  // namespace mustache

#endif  // MUSTACHE_FACE_INTERPRETER_H
