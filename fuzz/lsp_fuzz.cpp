// SPDX-License-Identifier: MIT
// quon-lsp's server fed any bytes as its input stream: framing, JSON,
// messages, the documents' changes and the Qn tooling's answers all meet
// what an editor could send. Nothing may crash or throw; everything the
// server writes is a framed JSON-RPC message: a response with an id, or a
// notification that publishes diagnostics.
//
// The Qn plug-in is linked in, as in the language's own targets, and
// imports are turned off (every "import" becomes "imp0rt"), because an
// import reads the file it names.
#include <quon/plugin.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "language/languages.h"
#include "protocol/messages.h"
#include "protocol/transport.h"
#include "server/server.h"
#include "support/check.h"
#include "support/lang.h"

namespace {

using quon_fuzz::Require;

class Input final : public quon_lsp::Source {
 public:
  explicit Input(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    // A few bytes at a time, so that messages split across reads.
    std::size_t const count = std::min({size, bytes_.size() - at_, std::size_t{61}});
    bytes_.copy(buffer, count, at_);
    at_ += count;
    return count;
  }
  bool Ready() override { return at_ < bytes_.size() && at_ % 3 != 0; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

class Output final : public quon_lsp::Sink {
 public:
  bool Write(std::string_view bytes) override {
    written.append(bytes.data(), bytes.size());
    return true;
  }
  std::string written;
};

class Written final : public quon_lsp::Source {
 public:
  explicit Written(std::string const& bytes) : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    std::size_t const count = std::min(size, bytes_.size() - at_);
    bytes_.copy(buffer, count, at_);
    at_ += count;
    return count;
  }
  bool Ready() override { return true; }

 private:
  std::string const& bytes_;
  std::size_t at_ = 0;
};

void CheckOutput(std::string const& written) {
  Written source(written);
  quon_lsp::Reader reader(source);
  std::string body;
  std::string problem;
  for (;;) {
    quon_lsp::Reader::Result const result = reader.Next(body, problem);
    if (result == quon_lsp::Reader::Result::kEnd) break;
    Require(result == quon_lsp::Reader::Result::kMessage, "the server frames what it writes");
    quon_lsp::Json const message = quon_lsp::Json::parse(body, nullptr, false);
    Require(message.is_object() && message.value("jsonrpc", "") == "2.0",
            "the server writes JSON-RPC messages");
    bool const response =
        message.contains("id") && (message.contains("result") != message.contains("error"));
    bool const published = message.value("method", "") == "textDocument/publishDiagnostics" &&
                           message["params"].is_object();
    Require(response || published, "a response or published diagnostics");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  static bool const quiet = [] {
    std::cerr.setstate(std::ios::failbit);  // the server's complaints
    return true;
  }();
  (void)quiet;
  std::string const bytes =
      quon_fuzz::WithoutImports(std::string(reinterpret_cast<char const*>(data), size));
  quon_lsp::Languages languages;
  languages.Add(".qn", quon_lsp::Plugin::Of(quon_fuzz::LanguageLibrary(), "Qn"));
  Input input(bytes);
  Output output;
  {
    quon_lsp::Budget budget;
    budget.memory = "67108864";
    quon_lsp::Server server(languages, output, budget);
    quon_lsp::Reader reader(input);
    std::string body;
    std::string problem;
    for (;;) {
      quon_lsp::Reader::Result const result = reader.Next(body, problem);
      if (result == quon_lsp::Reader::Result::kEnd) break;
      if (result == quon_lsp::Reader::Result::kBadHeader) {
        server.Flush();
        server.Malformed(problem);
      } else {
        server.Receive(body);
      }
      if (!reader.Ready()) server.Flush();
      if (server.exited()) break;
    }
    server.Flush();
  }
  CheckOutput(output.written);
  return 0;
}
