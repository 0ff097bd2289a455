#include "platform/launcher_entry.hpp"

#include <algorithm>
#include <cctype>

#include <gio/gio.h>

#include "platform/lazy_glib.hpp"
#include "platform/session_bus.hpp"

namespace tov::platform {
namespace {

constexpr const char* k_interface = "com.canonical.Unity.LauncherEntry";

// The entry's name as an object path element: letters, digits and '_'.
std::string path_element(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    out += std::isalnum(c) != 0 ? static_cast<char>(c) : '_';
  return out.empty() ? std::string("_") : out;
}

std::string error_text(GError* error, const char* otherwise) {
  std::string text = error ? error->message : otherwise;
  g_clear_error(&error);
  return text;
}

} // namespace

struct LauncherEntry::Bus {
  GDBusConnection* connection = nullptr;
  ~Bus() {
    if (connection)
      g_object_unref(connection);
  }
};

std::expected<std::unique_ptr<LauncherEntry>, std::string>
LauncherEntry::open(std::string desktop_entry, const std::optional<std::string>& bus_address) {
  if (!gio_library().available())
    return std::unexpected("GIO is not installed");
  auto address = bus_address ? bus_address : session_bus_address();
  if (!address)
    return std::unexpected("no session bus");
  GError* error = nullptr;
  auto bus = std::make_unique<Bus>();
  bus->connection = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus->connection)
    return std::unexpected(error_text(error, "the session bus did not answer"));
  return std::unique_ptr<LauncherEntry>(new LauncherEntry(std::move(bus), std::move(desktop_entry)));
}

LauncherEntry::LauncherEntry(std::unique_ptr<Bus> bus, std::string desktop_entry)
    : bus_(std::move(bus)), uri_("application://" + desktop_entry),
      path_("/com/canonical/unity/launcherentry/" + path_element(desktop_entry)) {}

LauncherEntry::~LauncherEntry() = default;

bool LauncherEntry::show(std::optional<int> per_mille) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (per_mille)
    g_variant_builder_add(&properties, "{sv}", "progress",
                          g_variant_new_double(std::clamp(*per_mille, 0, 1000) / 1000.0));
  g_variant_builder_add(&properties, "{sv}", "progress-visible",
                        g_variant_new_boolean(per_mille.has_value()));
  GError* error = nullptr;
  const bool sent =
      g_dbus_connection_emit_signal(bus_->connection, nullptr, path_.c_str(), k_interface, "Update",
                                    g_variant_new("(sa{sv})", uri_.c_str(), &properties), &error) != FALSE;
  g_clear_error(&error);
  return sent;
}

} // namespace tov::platform
