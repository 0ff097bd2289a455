#include "platform/open_with.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "platform/lazy_glib.hpp"

namespace tov::platform {
namespace {

constexpr int k_call_timeout_ms = 5000;

GDBusConnection* connect(const std::optional<std::string>& bus_address, GError** error) {
  if (bus_address)
    return g_dbus_connection_new_for_address_sync(
        bus_address->c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error);
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error);
}

} // namespace

std::expected<void, std::string> choose_program_for(const std::filesystem::path& path,
                                                    const std::optional<std::string>& bus_address) {
  if (!gio_library().available())
    return std::unexpected(gio_library().unavailable_text());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return std::unexpected(std::error_code(errno, std::generic_category()).message());
  GError* error = nullptr;
  GDBusConnection* bus = connect(bus_address, &error);
  GVariant* answer = nullptr;
  if (bus) {
    GUnixFDList* fds = g_unix_fd_list_new();
    const gint index = g_unix_fd_list_append(fds, fd, &error);
    if (index >= 0) {
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&options, "{sv}", "ask", g_variant_new_boolean(TRUE));
      answer = g_dbus_connection_call_with_unix_fd_list_sync(
          bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
          "org.freedesktop.portal.OpenURI", "OpenFile", g_variant_new("(sha{sv})", "", index, &options),
          G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, k_call_timeout_ms, fds, nullptr, nullptr, &error);
    }
    g_object_unref(fds);
    g_object_unref(bus);
  }
  ::close(fd);
  if (answer) {
    g_variant_unref(answer);
    return {};
  }
  std::string text = error ? error->message : "no answer";
  g_clear_error(&error);
  return std::unexpected(std::move(text));
}

} // namespace tov::platform
