// SPDX-License-Identifier: MIT
// The language server: takes the editor's messages, keeps its documents,
// compiles each changed one with its plug-in and answers from the
// compile. One thread; messages are handled in the order they came.
//
// Messages are queued as they arrive and handled when no more are waiting
// (`Flush`), so that the changes of a document that came one after the
// other are all applied before it is compiled once: the documents that
// changed are compiled when the queue is empty and before any request is
// answered. A request that was cancelled before its turn is answered as
// cancelled. After every open and change the document's
// diagnostics are published (empty ones on close). Diagnostics of code 0
// (notes that tell more of the error before them) and the errors of
// imported modules that led to an error are attached to that error as its
// related information.
//
//   Server server(languages, sink, budget);
//   while (reader.Next(body, problem) == Reader::Result::kMessage) {
//     server.Receive(body);
//     if (!reader.Ready()) server.Flush();
//   }
#ifndef QUON_LSP_SERVER_SERVER_H
#define QUON_LSP_SERVER_SERVER_H

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "documents/documents.h"
#include "language/compilation.h"
#include "language/languages.h"
#include "protocol/messages.h"
#include "protocol/transport.h"

namespace quon_lsp {

class Server {
 public:
  // Writes to `sink`; `languages` outlives the server.
  Server(Languages& languages, Sink& sink, Budget budget);
  ~Server();
  Server(Server const&) = delete;
  Server& operator=(Server const&) = delete;

  // Queues one message body.
  void Receive(std::string_view body);
  // Answers input that had no usable header (a parse error).
  void Malformed(std::string const& problem);
  // Handles every queued message, then compiles the documents that changed
  // and publishes their diagnostics, one document after another until
  // `pending` (when set) says that more messages wait.
  void Flush();
  void SetPending(std::function<bool()> pending) { pending_ = std::move(pending); }

  // True once the client said `exit`: then `status()` is the exit status, 0
  // after a `shutdown` and 1 otherwise. At the end of the input it is 1
  // without a `shutdown` too.
  bool exited() const { return exited_; }
  int status() const { return shut_down_ ? 0 : 1; }

 private:
  void Handle(Message& message);
  Json Request(std::string const& method, Json const& params);
  void Notify(std::string const& method, Json const& params);

  Json Initialize(Json const& params);
  void Open(Json const& params);
  void Change(Json const& params);
  void Close(Json const& params);
  Json Symbols(Json const& params);
  Json Hover(Json const& params);
  Json Definition(Json const& params);
  Json Completion(Json const& params);

  // The document a request names, compiled if it changed; null when it is
  // not open or has no compile.
  Document* Compiled(Json const& params, Compilation*& compilation);
  void Compile(Document& document);
  // After `document` changed: the documents whose compile imported it are
  // compiled again too, and when it was `opened` (or closed), every other
  // document of its extension.
  void Changed(Document const& document, bool opened);
  // Compiles the documents that changed; `yielding`: stops as soon as more
  // messages wait, leaving the rest for the next `Flush`.
  void CompileChanged(bool yielding);
  void Publish(Document const& document);
  void Send(std::string const& body) { WriteMessage(sink_, body); }

  // A position of `document` as an offset, and back.
  std::size_t OffsetOf(Document const& document, Json const& position) const;
  Json RangeOf(std::string_view text, std::size_t offset, std::size_t extent) const;
  Json RangeOf(std::string_view text, Quon::Tag const& tag) const;
  // The text of the file at `path`: the open document's, else the file's;
  // false when it cannot be read.
  bool TextOf(std::string const& path, std::string& text) const;

  Languages& languages_;
  Sink& sink_;
  Budget budget_;
  Encoding encoding_ = Encoding::kUtf16;
  bool markdown_ = false;  // the client shows hover text as Markdown
  bool initialized_ = false;
  bool shut_down_ = false;
  bool exited_ = false;
  std::function<bool()> pending_;
  std::deque<Message> queue_;
  std::set<std::string> cancelled_;  // ids (as JSON text) of queued requests cancelled
  Documents documents_;
  std::map<std::string, std::unique_ptr<Compilation>> compilations_;  // by URI
  std::map<std::string, std::string> sources_;  // by URI: the language that compiled it
};

}  // namespace quon_lsp

#endif  // QUON_LSP_SERVER_SERVER_H
