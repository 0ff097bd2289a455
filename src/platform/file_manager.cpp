#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include "platform/lazy_glib.hpp"

namespace tov::platform {
namespace {

constexpr int k_call_timeout_ms = 5000;

} // namespace

std::string file_address(const std::filesystem::path& path) {
  std::string address = "file://";
  for (char c : path.native()) {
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
  if (!gio_library().available())
    return std::unexpected(gio_library().unavailable_text());
  GError* error = nullptr;
  GDBusConnection* bus = nullptr;
  if (bus_address)
    bus = g_dbus_connection_new_for_address_sync(
        bus_address->c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  else
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GVariant* answer = nullptr;
  if (bus) {
    const std::string address = file_address(path);
    const gchar* items[] = {address.c_str(), nullptr};
    answer = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                         "org.freedesktop.FileManager1", "ShowItems",
                                         g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                         k_call_timeout_ms, nullptr, &error);
    g_object_unref(bus);
  }
  if (answer) {
    g_variant_unref(answer);
    return {};
  }
  std::string text = error ? error->message : "no answer";
  g_clear_error(&error);
  return std::unexpected(std::move(text));
}

} // namespace tov::platform
