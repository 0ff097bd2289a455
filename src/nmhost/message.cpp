#include "nmhost/message.hpp"

#include "base/text_case.hpp"
#include "base/utf8.hpp"

namespace tov::nmhost {

std::string_view last_component(std::string_view path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Message::file_name() const {
  if (filename)
    if (auto name = last_component(*filename); !name.empty())
      return std::string(name);
  std::string_view address = url;
  address = address.substr(0, address.find_first_of("?#"));
  std::size_t slash = address.rfind('/');
  return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

std::expected<Message, std::string> read_message(std::string_view body) {
  auto message = json::read<Message>(body);
  if (!message)
    return std::unexpected(message.error().message());
  return std::move(*message);
}

bool is_transfer_address(std::string_view address) {
  std::string_view scheme = address.substr(0, address.find("://"));
  for (std::string_view known : {"http", "https", "ftp", "ftps", "ftpes"})
    if (text::ascii_iequals(scheme, known))
      return true;
  return false;
}

std::vector<std::string> transfer_links(const std::vector<std::string>& links) {
  std::vector<std::string> kept;
  for (const auto& link : links)
    if (is_transfer_address(link))
      kept.push_back(link);
  return kept;
}

std::string clean_text(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t written = 0;
  for (std::size_t at = 0; at < text.size() && written < count; ++written) {
    auto decoded = utf8::decode(text, at);
    char32_t c = decoded.code_point;
    if (decoded.well_formed && (c < 0x20 || (c >= 0x7f && c <= 0x9f)))
      out.push_back(' ');
    else
      out.append(text.substr(at, decoded.length));
    at += decoded.length;
  }
  return out;
}

} // namespace tov::nmhost
