#include "nmhost/reply.hpp"

namespace tov::nmhost {

Reply Reply::done(bool ok) {
  Reply reply;
  reply.ok = ok;
  return reply;
}

Reply Reply::failed(std::optional<std::string_view> code, std::string text) {
  Reply reply;
  reply.error = std::move(text);
  if (code)
    reply.why = std::string(*code);
  return reply;
}

Result<std::string> write_reply(const Reply& reply) {
  auto text = json::write(reply, json::Style::compact);
  if (!text)
    return std::unexpected(Error(text.error().message()));
  return std::move(*text);
}

} // namespace tov::nmhost
