#include "engine/core/net_error.hpp"

#include "base/white_space.hpp"

namespace tov::download {

std::string io_error_text(std::string_view text) {
  constexpr std::string_view k_suffix = " (os error ";
  if (auto at = text.rfind(k_suffix); at != std::string_view::npos && text.ends_with(')'))
    text = text.substr(0, at);
  text = tov::text::trim(text);
  while (text.ends_with('.'))
    text.remove_suffix(1);
  return std::string(text);
}

} // namespace tov::download

namespace tov::ftp {

download::EngineError net_error_from_text(download::NetCause cause, std::string_view text) {
  if (text.find(download::k_no_certificates_text) != std::string_view::npos)
    return download::EngineError::NoCertificates{};
  return download::EngineError::Net{cause, download::io_error_text(text)};
}

} // namespace tov::ftp
