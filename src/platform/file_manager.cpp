/*
 * Turns a path into a percent-encoded file address and hands it, as a list of one, to the file
 * manager's ShowItems call.
 */
#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include "platform/bus_call.hpp"
#include "platform/lazy_glib.hpp"

namespace tov::platform {

std::string file_address(const std::filesystem::path& path) {
  std::string address = "file://";
  // Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9".
  for (char c : path.native()) {
    // Plain char may be signed; without the cast a byte above 127 could give a negative index into
    // the hex digits.
    const auto byte = static_cast<unsigned char>(c);
    // Unreserved characters and "/" stay; everything else is escaped, so a
    // name with "#", "?", "%" or a space reaches the file manager whole.
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                       c == '/';
    if (plain) {
      address.push_back(c);
    } else {
      static constexpr char k_hex[] = "0123456789ABCDEF";
      address.push_back('%');
      address.push_back(k_hex[byte >> 4]);
      address.push_back(k_hex[byte & 15]);
    }
  }
  return address;
}

std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& path,
                                                      const std::optional<std::string>& bus_address) {
  // Comes before g_variant_new below, which already needs the library.
  if (!gio_library().available())
    return std::unexpected(gio_library().unavailable_text());
  const std::string address = file_address(path);
  // "^as" reads items up to the null entry.
  const gchar* items[] = {address.c_str(), nullptr};
  return call_bus({"org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                   "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, "")},
                  bus_address);
}

} // namespace tov::platform
