// SPDX-License-Identifier: MIT
// Compiling JSON modules, and the interpreter's options.
#include "plugin/interpreter.h"

#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/document.h"
#include "values/document.h"

namespace json {

namespace {

// The diagnostic of `problem` in `module`: the kind's code and message (or
// the problem's own), then its detail.
Quon::Error ErrorOf(Problem const& problem, Quon::Module& module) {
  // Compile refuses texts of 0xFFFFFFFF bytes or more before reading them, so narrowing a text
  // offset to 32 bits loses nothing.
  Quon::Error error(static_cast<unsigned>(problem.code),
                    Quon::Tag(static_cast<unsigned>(problem.offset),
                              static_cast<unsigned>(problem.extent), &module));
  error << (problem.message ? problem.message : MessageOf(problem.code));
  if (!problem.detail.empty()) error << problem.detail;
  return error;
}

// Reads a whole decimal value that fits in `std::size_t` and is not 0.
bool ReadSize(std::istream& value, std::size_t& size) {
  std::string text;
  // With a NUL as delimiter, spaces and newlines stay in the text, so the digit check below
  // rejects them.
  std::getline(value, text, '\0');
  if (text.empty()) return false;
  std::size_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    std::size_t const digit = static_cast<std::size_t>(c - '0');
    // Tests before multiplying, so the sum cannot wrap. With a maximum of 255, 25 followed by 5
    // passes, since (255 - 5) / 10 is 25, but 25 followed by 6 fails, since 249 / 10 is 24.
    if (number > (std::numeric_limits<std::size_t>::max() - digit) / 10) return false;
    number = number * 10 + digit;
  }
  // `size` is written only after every check, so a refused value leaves the option as it was.
  if (number == 0) return false;
  size = number;
  return true;
}

}  // namespace

Interpreter::Interpreter(Quon::Loader* loader) : loader_(Quon::Share(loader)) {}

Interpreter::~Interpreter() = default;

bool Interpreter::Compile(Quon::Module& module) {
  Substring<char const> const text = module.GetText();
  if (text.size() >= 0xFFFFFFFFu) {
    // Offsets of diagnostics are 32-bit.
    Quon::Error error(static_cast<unsigned>(Code::kOutOfMemory));
    error << "the document is 4 GiB or more";
    module.SetState(Quon::NewState(Range<Quon::Error const>(&error, &error + 1)));
    return false;
  }
  Problem problem;
  // The handle owns this method's reference; the document's exports take their own, so the value
  // outlives this call.
  auto const value =
      Quon::Adopt(ReadDocument(std::string_view(text), Limits{depth_, memory_}, problem));
  if (value) {
    auto document = Quon::Adopt(new Document(*value, module.GetName()));
    module.SetState(document.release());
    return true;
  }
  std::vector<Quon::Error> errors;
  errors.push_back(ErrorOf(problem, module));
  if (problem.opened != Problem::kNowhere) {
    // The note has code 0 and covers one byte, where the string opens; it follows the problem
    // itself.
    Quon::Error note(0, Quon::Tag(static_cast<unsigned>(problem.opened),
                                  static_cast<unsigned>(problem.opened + 1), &module));
    errors.push_back(note << "the string starts here");
  }
  module.SetState(
      Quon::NewState(Range<Quon::Error const>(errors.data(), errors.data() + errors.size())));
  return false;
}

bool Interpreter::Execute(Quon::Module& module) {
  // The cast gives null both when there is no state and when a failed compile left its error
  // state, so neither can be marked executed. Executing twice is harmless: the stage stays 2.
  auto* document = dynamic_cast<Document*>(module.GetState());
  if (!document) return false;
  document->MarkExecuted();
  return true;
}

bool Interpreter::GetOption(unsigned int option, std::ostream& value) const {
  switch (option) {
    case kMemoryOption:
      value << memory_;
      return true;
    case kDepthOption:
      value << depth_;
      return true;
    default:
      return false;
  }
}

bool Interpreter::SetOption(unsigned int option, std::istream& value) {
  switch (option) {
    case kMemoryOption:
      // Compile passes the limits afresh each time, so a new value applies from the next compile.
      return ReadSize(value, memory_);
    case kDepthOption:
      return ReadSize(value, depth_);
    default:
      return false;
  }
}

}  // namespace json
