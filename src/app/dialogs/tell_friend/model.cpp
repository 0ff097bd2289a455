/*
 * Builds the text a user shares and the mailto address that carries it, with subject and body
 * encoded apart so that an "&" or "=" inside them cannot end a field early.
 */
#include "app/dialogs/tell_friend/model.hpp"

#include <fmt/format.h>

#include "app/core/help/help_pages.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::info {

std::string message_to_share() {
  return i18n::format_named(
      i18n::tr(
          "I download with Kestrun Download Manager: fast, free, and easy to find your way around. {link}"),
      {{"link", help::k_site_root}});
}

std::string form_encode(std::string_view text) {
  std::string out;
  // Unsigned, so that bytes above 127 stay positive: "é" in UTF-8 is two bytes and becomes %C3%A9.
  for (unsigned char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '*' || c == '-' || c == '.' || c == '_';
    if (kept)
      out += char(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string mail_address(std::string_view subject, std::string_view body) {
  return "mailto:?subject=" + form_encode(subject) + "&body=" + form_encode(body);
}

} // namespace tov::dialogs::info
