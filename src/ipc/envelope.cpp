#include "ipc/envelope.hpp"

namespace tov::ipc {
namespace {

constexpr std::string_view k_token = "token";

// The record reader of base/json_record with one more key ("token") that
// stands beside the Envelope's members at the same level.
json::Result<RequestLine> read_members(json::Reader& reader) {
  if (reader.peek() != json::Next::object)
    return std::unexpected(reader.invalid_type("a request object"));
  TRY(reader.begin_object("a request object"));
  RequestLine out;
  bool has_token = false;
  TRY(json::detail::read_members(reader, out.envelope, [&](std::string_view key) -> json::Result<bool> {
    if (key != k_token)
      return false;
    if (has_token)
      return std::unexpected(reader.error_after_last("duplicate field `token`"));
    std::string_view token = TRY(reader.read_string());
    out.token = std::string(token);
    has_token = true;
    return true;
  }));
  if (!has_token)
    return std::unexpected(reader.error_after_last("missing field `token`"));
  return out;
}

} // namespace

bool needs_answer(const Envelope& envelope) {
  return envelope.query.has_value() || envelope.api.has_value() || envelope.action.has_value() ||
         envelope.pair;
}

std::expected<std::string, std::string> write_request_line(std::string_view token, const Envelope& envelope) {
  // The token goes first, beside the Envelope's own members: the record is
  // written whole and the token put in after its opening brace (an Envelope
  // always writes members, so a comma follows).
  json::Writer token_writer(json::Style::compact);
  token_writer.string(token);
  auto token_text = std::move(token_writer).finish();
  if (!token_text)
    return std::unexpected(token_text.error().message());
  auto members = json::write(envelope, json::Style::compact);
  if (!members)
    return std::unexpected(members.error().message());
  return "{\"token\":" + *token_text + "," + members->substr(1) + "\n";
}

std::expected<RequestLine, std::string> read_request_line(std::string_view line) {
  // The JSON tape skips a byte-order mark; on the channel it is not white space.
  if (line.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(std::string("a byte-order mark before the request"));
  json::Tape tape = json::Tape::parse(line);
  json::Reader reader(tape);
  auto request = read_members(reader);
  if (!request)
    return std::unexpected(request.error().message());
  if (auto end = reader.finish(); !end)
    return std::unexpected(end.error().message());
  return std::move(*request);
}

} // namespace tov::ipc
