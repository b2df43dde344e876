// SPDX-License-Identifier: MIT
// The server's message loop, its life cycle and the documents' sync.
#include "server/server.h"

#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <utility>

namespace quon_lsp {

namespace {

// The protocol's text document sync kind for incremental changes.
constexpr int kIncremental = 2;

// Thrown by a handler for params it cannot use.
struct BadParams {
  std::string problem;
};

// Thrown for a request of a method the server does not have.
struct NoMethod {
  std::string problem;
};

// Where a request is handled.
struct Method {
  char const* name;
  Json (Server::*handler)(Json const&);
};

}  // namespace

Server::Server(Languages& languages, Sink& sink, Budget budget)
    : languages_(languages), sink_(sink), budget_(std::move(budget)) {}

// The compiles go before the documents they were made for.
Server::~Server() { compilations_.clear(); }

void Server::Receive(std::string_view body) {
  Message message = ParseMessage(body);
  // A cancellation counts from when it arrives, for a request still queued.
  if (message.kind == Message::Kind::kNotification && message.method == "$/cancelRequest" &&
      message.params.is_object()) {
    auto const id = message.params.find("id");
    if (id != message.params.end() && (id->is_number_integer() || id->is_string())) {
      cancelled_.insert(id->dump());
    }
  }
  queue_.push_back(std::move(message));
}

void Server::Malformed(std::string const& problem) {
  Send(ErrorResponse(nullptr, kParseError, "cannot read a message: " + problem));
}

void Server::Flush() {
  while (!queue_.empty() && !exited_) {
    Message message = std::move(queue_.front());
    queue_.pop_front();
    Handle(message);
  }
  if (!exited_) CompileChanged(true);
}

void Server::CompileChanged(bool yielding) {
  for (auto& [uri, document] : documents_.all()) {
    // Newer messages come first: they may change what is left to compile.
    if (yielding && pending_ && pending_()) return;
    if (document.dirty) Compile(document);
  }
}

void Server::Handle(Message& message) {
  switch (message.kind) {
    case Message::Kind::kUnparsable:
      Send(ErrorResponse(nullptr, kParseError, message.problem));
      return;
    case Message::Kind::kInvalid:
      Send(ErrorResponse(message.id, kInvalidRequest, message.problem));
      return;
    case Message::Kind::kResponse:
      return;  // the server asks the client nothing
    case Message::Kind::kNotification:
      if (message.method == "$/cancelRequest") {
        // Its request has had its turn by now.
        if (message.params.is_object() && message.params.contains("id")) {
          cancelled_.erase(message.params["id"].dump());
        }
        return;
      }
      try {
        Notify(message.method, message.params);
      } catch (BadParams const& bad) {
        std::cerr << "quon-lsp: " << message.method << ": " << bad.problem << '\n';
      } catch (Json::exception const& bad) {
        std::cerr << "quon-lsp: " << message.method << ": " << bad.what() << '\n';
      }
      return;
    case Message::Kind::kRequest:
      break;
  }
  // What the client changed before it asked is compiled, and published,
  // before the answer.
  CompileChanged(false);
  if (cancelled_.erase(message.id.dump()) > 0) {
    Send(ErrorResponse(message.id, kRequestCancelled, "the request was cancelled"));
    return;
  }
  if (!initialized_ && message.method != "initialize") {
    Send(ErrorResponse(message.id, kServerNotInitialized, "the server is not initialized yet"));
    return;
  }
  if (shut_down_) {
    Send(ErrorResponse(message.id, kInvalidRequest, "the server has been shut down"));
    return;
  }
  try {
    Json result = Request(message.method, message.params);
    Send(Response(message.id, result));
  } catch (NoMethod const& unknown) {
    Send(ErrorResponse(message.id, kMethodNotFound, unknown.problem));
  } catch (BadParams const& bad) {
    Send(ErrorResponse(message.id, kInvalidParams, bad.problem));
  } catch (Json::exception const& bad) {
    Send(ErrorResponse(message.id, kInvalidParams, bad.what()));
  } catch (std::bad_alloc const&) {
    Send(ErrorResponse(message.id, kInternalError, "out of memory"));
  }
}

Json Server::Request(std::string const& method, Json const& params) {
  static constexpr Method kMethods[] = {
      {"initialize", &Server::Initialize},
      {"textDocument/documentSymbol", &Server::Symbols},
      {"textDocument/hover", &Server::Hover},
      {"textDocument/definition", &Server::Definition},
      {"textDocument/completion", &Server::Completion},
  };
  if (method == "shutdown") {
    shut_down_ = true;
    return nullptr;
  }
  if (method == "initialize" && initialized_) throw BadParams{"the server is initialized already"};
  for (Method const& entry : kMethods) {
    if (method == entry.name) {
      if (method != "initialize" && !params.is_object()) throw BadParams{"params are an object"};
      return (this->*entry.handler)(params.is_null() ? Json::object() : params);
    }
  }
  throw NoMethod{"no method '" + method + "'"};
}

void Server::Notify(std::string const& method, Json const& params) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shut_down_) return;  // dropped, as the protocol says
  if (method == "textDocument/didOpen") {
    Open(params);
  } else if (method == "textDocument/didChange") {
    Change(params);
  } else if (method == "textDocument/didClose") {
    Close(params);
  }
  // Anything else ("initialized", "$/" notifications, settings) asks nothing
  // of the server.
}

Json Server::Initialize(Json const& params) {
  if (!params.is_object()) throw BadParams{"params are an object"};
  Json const capabilities = params.value("capabilities", Json::object());
  Json const general = capabilities.value("general", Json::object());
  Json const encodings = general.value("positionEncodings", Json::array());
  // UTF-8 when the client offers it, UTF-16 (which every client has) else.
  if (encodings.is_array()) {
    for (Json const& encoding : encodings) {
      if (encoding == "utf-8") encoding_ = Encoding::kUtf8;
    }
  }
  Json const formats = capabilities.value("textDocument", Json::object())
                           .value("hover", Json::object())
                           .value("contentFormat", Json::array());
  if (formats.is_array() && !formats.empty() && formats[0] == "markdown") markdown_ = true;
  initialized_ = true;
  Json offered = {
      {"positionEncoding", encoding_ == Encoding::kUtf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", kIncremental}}},
  };
  if (languages_.AnyTooling()) {
    offered["documentSymbolProvider"] = true;
    offered["hoverProvider"] = true;
    offered["definitionProvider"] = true;
    offered["completionProvider"] = Json::object();
  }
  return {
      {"capabilities", offered},
      {"serverInfo",
       {{"name", "quon-lsp"},
        {"version", std::to_string(QUON_VERSION_MAJOR) + '.' + std::to_string(QUON_VERSION_MINOR) +
                        '.' + std::to_string(QUON_VERSION_PATCH)}}}};
}

void Server::Open(Json const& params) {
  Json const& item = params.at("textDocument");
  std::string const uri = item.at("uri").get<std::string>();
  compilations_.erase(uri);
  Changed(documents_.Open(uri, item.value("languageId", std::string()), item.value("version", 0),
                          item.at("text").get<std::string>()),
          true);
}

void Server::Changed(Document const& document, bool opened) {
  if (document.path.empty()) return;
  std::string const extension = std::filesystem::path(document.path).extension().string();
  for (auto& [uri, compilation] : compilations_) {
    Document* other = documents_.Find(uri);
    if (!other || other == &document) continue;
    // A document opened or closed may be an import that a plug-in which
    // reads its imports itself was not seen to look for: the others of its
    // language compile again.
    bool const kin = opened && compilation->Guessing() &&
                     std::filesystem::path(other->path).extension().string() == extension;
    if (kin || compilation->Imported(document.path)) other->dirty = true;
  }
}

void Server::Change(Json const& params) {
  Json const& item = params.at("textDocument");
  Document* document = documents_.Find(item.at("uri").get<std::string>());
  if (!document) throw BadParams{"the document is not open"};
  for (Json const& change : params.at("contentChanges")) {
    std::optional<Span> range;
    if (change.contains("range")) {
      Json const& given = change.at("range");
      range = Span{{given.at("start").at("line").get<std::uint32_t>(),
                    given.at("start").at("character").get<std::uint32_t>()},
                   {given.at("end").at("line").get<std::uint32_t>(),
                    given.at("end").at("character").get<std::uint32_t>()}};
    }
    ApplyChange(document->text, range, change.at("text").get<std::string>(), encoding_);
  }
  document->version = item.value("version", document->version);
  document->dirty = true;
  Changed(*document, false);
}

void Server::Close(Json const& params) {
  std::string const uri = params.at("textDocument").at("uri").get<std::string>();
  compilations_.erase(uri);
  if (Document const* closed = documents_.Find(uri)) Changed(*closed, true);
  documents_.Close(uri);
  Send(Notification("textDocument/publishDiagnostics",
                    {{"uri", uri}, {"diagnostics", Json::array()}}));
}

}  // namespace quon_lsp
