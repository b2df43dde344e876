// SPDX-License-Identifier: MIT
// The base protocol's framing read from byte streams, well and badly
// formed, and JSON-RPC messages told apart.
#include "protocol/transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/messages.h"

namespace {

using quon_lsp::Reader;

// Hands out its bytes a few at a time, so that every split is tried.
class Bytes final : public quon_lsp::Source {
 public:
  explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    // At most three bytes leave per call, and 0 once `at_` reaches the end. The 23 bytes of the
    // first case take eight calls if `size` allows three, and the sixth stops after the first \r,
    // inside a line end.
    std::size_t const count = std::min({size, bytes_.size() - at_, std::size_t{3}});
    bytes_.copy(buffer, count, at_);
    at_ += count;
    return count;
  }
  bool Ready() override { return at_ < bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// Each body read, "!" for a header refused, until the end.
std::string ReadAll(std::string const& input) {
  Bytes bytes(input);
  Reader reader(bytes);
  std::string record;
  std::string body;
  std::string problem;
  for (;;) {
    // A refused header does not stop the loop, so the reader must be able to go on with what
    // follows it; only kEnd returns.
    Reader::Result const result = reader.Next(body, problem);
    if (result == Reader::Result::kEnd) return record;
    // The brackets make an empty body visible: a length of 0 gives "[]", while no message at all
    // gives "".
    record += result == Reader::Result::kMessage ? "[" + body + "]" : "!";
  }
}

TEST(Transport, FramesAreReadByTheirLength) {
  struct Case {
    std::string input;
    std::string bodies;
  };
  // After a refused header, reading resumes behind its blank line, so "![1]" means one refusal and
  // then a good message. An empty result means that the first call already gave kEnd: 67108865,
  // one more than 64 MiB, is passed over without a "!", unlike the 14-digit length.
  Case const cases[] = {
      {"Content-Length: 2\r\n\r\n{}", "[{}]"},
      {"Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", "[{}][[1]]"},
      {"content-length:2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}",
       "[{}]"},
      {"Content-Length: 2\n\n{}", "[{}]"},  // bare line ends
      {"Content-Length: 0\r\n\r\n", "[]"},
      {"Content-Length: 5\r\n\r\n{}", ""},                            // cut short: the end
      {"Content-Type: x\r\n\r\nContent-Length: 1\r\n\r\n1", "![1]"},  // no length
      {"Content-Length: x2\r\n\r\nContent-Length: 1\r\n\r\n1", "![1]"},
      {"Content-Length: 99999999999999\r\n\r\n", "!"},
      {"Content-Length: 67108865\r\n\r\n", ""},  // too large, skipped to the end
      {std::string(9000, 'x') + "\r\n\r\nContent-Length: 1\r\n\r\n1", "![1]"},
  };
  // The failure text is cut to 60 characters because one input holds over 9000.
  for (Case const& c : cases) EXPECT_EQ(ReadAll(c.input), c.bodies) << c.input.substr(0, 60);
}

TEST(Transport, MessagesAreToldApart) {
  using Kind = quon_lsp::Message::Kind;
  struct Case {
    char const* body;
    Kind kind;
    // The id as JSON text, so a string keeps its quotes; "null" stands for an absent or unusable
    // id.
    char const* id;
  };
  // An invalid message keeps a usable id, as 4, 5 and 6 show, but text that does not parse loses
  // even the id written in it. The byte \xff can never occur in UTF-8, which makes the last body
  // unparsable.
  Case const cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})", Kind::kRequest, "1"},
      {R"({"jsonrpc":"2.0","id":"a","method":"shutdown"})", Kind::kRequest, "\"a\""},
      {R"({"jsonrpc":"2.0","method":"exit"})", Kind::kNotification, "null"},
      {R"({"jsonrpc":"2.0","id":3,"result":null})", Kind::kResponse, "3"},
      {R"({"jsonrpc":"2.0","id":4,"method":7})", Kind::kInvalid, "4"},
      {R"({"jsonrpc":"2.0","id":[1],"method":"x"})", Kind::kInvalid, "null"},
      {R"({"jsonrpc":"2.0","id":5,"method":"x","params":3})", Kind::kInvalid, "5"},
      {R"({"id":6,"method":"x"})", Kind::kInvalid, "6"},
      {R"([{"jsonrpc":"2.0","method":"exit"}])", Kind::kInvalid, "null"},
      {R"({"jsonrpc":"2.0","id":1)", Kind::kUnparsable, "null"},
      {"{\"jsonrpc\":\"2.0\",\"method\":\"\xff\"}", Kind::kUnparsable, "null"},
  };
  // Well-formed JSON nested 100000 arrays deep. It must be refused as invalid rather than
  // unparsable, with its id 8 still recovered.
  std::string const deep = R"({"jsonrpc":"2.0","id":8,"method":"x","params":{"a":)" +
                           std::string(100000, '[') + std::string(100000, ']') + "}}";
  quon_lsp::Message const refused = quon_lsp::ParseMessage(deep);
  EXPECT_EQ(refused.kind, Kind::kInvalid);
  EXPECT_EQ(refused.id.dump(), "8");
  for (Case const& c : cases) {
    quon_lsp::Message const message = quon_lsp::ParseMessage(c.body);
    EXPECT_EQ(message.kind, c.kind) << c.body;
    EXPECT_EQ(message.id.dump(), c.id) << c.body;
  }
}

}  // namespace
