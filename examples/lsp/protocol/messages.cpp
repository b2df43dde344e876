// SPDX-License-Identifier: MIT
// JSON-RPC messages.
#include "protocol/messages.h"

namespace quon_lsp {

namespace {

// Turns the body of a JSON-RPC message into a `Message` and builds the texts sent back.
// `ParseMessage` checks the body step by step and returns at the first fault with `problem` filled
// in; the kind is set only for unparsable bodies and for well-formed messages. The builders all
// write through `Text`, which replaces invalid UTF-8 where the library would otherwise throw.
std::string Text(Json const& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Message ParseMessage(std::string_view body) {
  Message message;
  // Values nested deeper than any message of the protocol are not built:
  // copying or destroying them would recurse as deep.
  bool deep = false;
  // Returning false drops the value but lets parsing go on, so the outer object and its id
  // survive; `deep` is what tells that something was dropped.
  auto const bounded = [&deep](int depth, Json::parse_event_t, Json&) {
    if (depth <= kMaxDepth) return true;
    deep = true;
    return false;
  };
  // The last argument turns exceptions off: a syntax error gives a discarded value instead.
  Json json = Json::parse(body.begin(), body.end(), bounded, false);
  if (deep && !json.is_discarded()) {
    message.problem = "the message nests more than " + std::to_string(kMaxDepth) + " levels deep";
    auto const id = json.is_object() ? json.find("id") : json.end();
    // The id is kept so that the refusal can name its request.
    if (id != json.end() && (id->is_number_integer() || id->is_string())) message.id = *id;
    return message;
  }
  if (json.is_discarded()) {
    message.kind = Message::Kind::kUnparsable;
    message.problem = "the body is not JSON";
    return message;
  }
  if (!json.is_object()) {
    message.problem = "a message is a JSON object";
    return message;
  }
  auto const id = json.find("id");
  bool const has_id = id != json.end();
  // Taken before the remaining checks, so a message refused by them still carries a usable id.
  if (has_id && (id->is_number_integer() || id->is_string())) message.id = *id;
  auto const version = json.find("jsonrpc");
  if (version == json.end() || *version != "2.0") {
    message.problem = "the message has no \"jsonrpc\": \"2.0\"";
    return message;
  }
  if (has_id && !id->is_number_integer() && !id->is_string()) {
    message.problem = "an id is an integer or a string";
    return message;
  }
  auto const method = json.find("method");
  if (method == json.end()) {
    // Without a method, only an id together with a result or an error makes a response.
    if (has_id && (json.contains("result") || json.contains("error"))) {
      message.kind = Message::Kind::kResponse;
      return message;
    }
    message.problem = "the message has no method";
    return message;
  }
  if (!method->is_string()) {
    message.problem = "a method is a string";
    return message;
  }
  message.method = method->get<std::string>();
  auto const params = json.find("params");
  if (params != json.end()) {
    if (!params->is_object() && !params->is_array()) {
      message.problem = "params are an object or an array";
      return message;
    }
    // Moving spares a deep copy; `json` is not read afterwards.
    message.params = std::move(*params);
  }
  // A null id was refused above, so `has_id` here means an integer or a string.
  message.kind = has_id ? Message::Kind::kRequest : Message::Kind::kNotification;
  return message;
}

std::string Response(Json const& id, Json const& result) {
  return Text(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string ErrorResponse(Json const& id, int code, std::string const& message) {
  return Text(
      Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

std::string Notification(std::string const& method, Json const& params) {
  return Text(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

}  // namespace quon_lsp
