/*
 * Turns one input line into a Message and turns results and errors back into output lines.
 * read_message checks in a fixed order and stops at the first failure, which becomes a BadMessage
 * carrying the id if a usable one was found.
 */
#include "mcp/rpc.hpp"

namespace tov::mcp {
namespace {

BadMessage invalid(Json id, std::string why) {
  return BadMessage{std::move(id),
                    RpcError{rpc_code::invalid_request, "Invalid Request: " + why, std::nullopt}};
}

// Fractions such as 1.5 are refused, and so is null.
bool valid_id(const Json& id) {
  return id.is_string() || id.is_number_integer();
}

// Compact dumping escapes line feeds inside texts, so the one added at the end is the only one and
// marks the end of the message.
std::string line_of(Json message) {
  // Texts from the channel are UTF-8 already; a stray byte is replaced
  // rather than dropping the whole answer.
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  return text;
}

} // namespace

Message read_message(std::string_view line) {
  Json value = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded())
    return BadMessage{nullptr,
                      RpcError{rpc_code::parse_error, "Parse error: the line is not JSON", std::nullopt}};
  if (!value.is_object())
    return invalid(nullptr, "not a JSON object");
  Json id = nullptr;
  auto id_member = value.find("id");
  bool has_id = id_member != value.end();
  // Taken before the other checks so that their errors can name the request they belong to.
  if (has_id && valid_id(*id_member))
    id = *id_member;
  auto version = value.find("jsonrpc");
  if (version == value.end() || *version != "2.0")
    return invalid(std::move(id), "\"jsonrpc\" must be \"2.0\"");
  auto method = value.find("method");
  if (method == value.end()) {
    // Checked before the missing method is reported, as a client's response has none.
    if (has_id && (value.contains("result") || value.contains("error")))
      return Response{};
    return invalid(std::move(id), "no \"method\"");
  }
  if (!method->is_string())
    return invalid(std::move(id), "\"method\" must be a string");
  Json params = nullptr;
  if (auto found = value.find("params"); found != value.end()) {
    if (!found->is_object() && !found->is_null())
      return invalid(std::move(id), "\"params\" must be an object");
    params = std::move(*found); // no copy: a deeply nested value would recurse
  }
  // Comes after the params check, so a message without an id but with an array as params is a
  // BadMessage with a null id, not a Notification.
  if (!has_id)
    return Notification{method->get<std::string>()};
  // An id that is present but unusable, such as null, must not pass for a notification.
  if (!valid_id(*id_member))
    return invalid(nullptr, "\"id\" must be a string or an integer");
  return Request{std::move(id), method->get<std::string>(), std::move(params)};
}

std::string result_line(const Json& id, const Json& result) {
  return line_of(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string error_line(const Json& id, const RpcError& error) {
  Json object = {{"code", error.code}, {"message", error.message}};
  if (error.data)
    object["data"] = *error.data;
  return line_of(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(object)}});
}

} // namespace tov::mcp
