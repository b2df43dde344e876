// SPDX-License-Identifier: MIT
// JSON-RPC 2.0 as the editor protocol uses it: requests (a method and an
// id), notifications (a method, no id) and responses, and the protocol's
// error codes. JSON through nlohmann::json; text that cannot be written as
// UTF-8 is replaced, never thrown over.
#ifndef QUON_LSP_PROTOCOL_MESSAGES_H
#define QUON_LSP_PROTOCOL_MESSAGES_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quon_lsp {

using Json = nlohmann::json;

// The protocol's error codes.
enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestCancelled = -32800,
};

// One incoming message, once read.
struct Message {
  enum class Kind {
    kRequest,       // `method`, `id`, `params`
    kNotification,  // `method`, `params`
    kResponse,      // an answer to a request of ours (the server makes none)
    kInvalid,       // JSON, but no message: `problem` says why, `id` when it had one
    kUnparsable,    // not JSON at all
  };
  Kind kind = Kind::kInvalid;
  Json id;  // null, or the request's number or string
  std::string method;
  Json params;  // null, an object or an array
  std::string problem;
};

// How deep a message's JSON may nest; a deeper one is invalid.
inline constexpr int kMaxDepth = 64;

// Reads one message body.
Message ParseMessage(std::string_view body);

// The bodies the server writes.
std::string Response(Json const& id, Json const& result);
std::string ErrorResponse(Json const& id, int code, std::string const& message);
std::string Notification(std::string const& method, Json const& params);

}  // namespace quon_lsp

#endif  // QUON_LSP_PROTOCOL_MESSAGES_H
