#include "ipc/envelope.hpp"

#include <array>

namespace tov::ipc {
namespace {

using json::detail::each_field;
constexpr std::size_t k_members = json::detail::field_count<Envelope>;
constexpr std::string_view k_token = "token";

// The record reader of base/json_record with one more key ("token") that
// stands beside the Envelope's members at the same level.
json::Result<RequestLine> read_members(json::Reader& reader) {
  if (reader.peek() != json::Next::object)
    return std::unexpected(reader.invalid_type("a request object"));
  TRY(reader.begin_object("a request object"));
  RequestLine out;
  bool has_token = false;
  std::array<bool, k_members> seen{};
  while (true) {
    std::optional<std::string_view> key = TRY(reader.next_key());
    if (!key)
      break;
    if (*key == k_token) {
      if (has_token)
        return std::unexpected(reader.error_after_last("duplicate field `token`"));
      std::string_view token = TRY(reader.read_string());
      out.token = std::string(token);
      has_token = true;
      continue;
    }
    bool known = false;
    json::Result<void> read = {};
    each_field<Envelope>([&](auto i, const auto& f) {
      if (!f.matches(*key))
        return true;
      known = true;
      if (seen[i])
        read = std::unexpected(reader.error_after_last(fmt::format("duplicate field `{}`", f.key)));
      else
        read = json::detail::read_field(f, reader, out.envelope);
      seen[i] = true;
      return false;
    });
    TRY(std::move(read));
    if (!known)
      TRY(reader.skip_value());
  }
  if (!has_token)
    return std::unexpected(reader.error_after_last("missing field `token`"));
  // Every Envelope member has a value for a missing key; the two that never
  // travel stay as the value-initialised record left them.
  each_field<Envelope>([&](auto i, const auto& f) {
    if (!seen[i])
      out.envelope.*f.member = f.make_default();
    return true;
  });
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
