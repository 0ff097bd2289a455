#include "platform/power.hpp"

#include <gio/gio.h>

#include "platform/lazy_glib.hpp"

#include <fmt/format.h>

namespace tov::platform {
namespace {

constexpr int k_call_timeout_ms = 10000;
// logind's SD_LOGIND_ROOT_CHECK_INHIBITORS: a call from root waits for the
// block locks of other programs, as a call from anyone else does.
constexpr guint64 k_root_checks_locks = 1;

// The GIO error's message without the D-Bus error name GIO puts before it.
std::string error_text(const GError* error) {
  if (!error)
    return "no answer";
  std::string_view text = error->message;
  if (text.starts_with("GDBus.Error:"))
    if (const auto space = text.find(' '); space != std::string_view::npos)
      text.remove_prefix(space + 1);
  return std::string(text);
}

GVariant* call(GDBusConnection* bus, const char* method, GVariant* arguments, const GVariantType* answer,
               GError** error) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", method, arguments, answer,
                                     G_DBUS_CALL_FLAGS_NONE, k_call_timeout_ms, nullptr, error);
}

} // namespace

std::string_view power_method(PowerKind kind) {
  switch (kind) {
  case PowerKind::power_off:
    return "PowerOff";
  case PowerKind::suspend:
    return "Suspend";
  case PowerKind::hibernate:
    return "Hibernate";
  }
  return "PowerOff";
}

std::optional<std::string> power_refusal(std::string_view can_answer) {
  if (can_answer == "yes" || can_answer == "challenge")
    return std::nullopt;
  if (can_answer == "no")
    return "the system does not allow it";
  if (can_answer == "na")
    return "the system cannot do it";
  return fmt::format("the system answered \"{}\"", can_answer);
}

std::optional<std::string> logind_power(PowerKind kind, bool force,
                                        const std::optional<std::string>& bus_address) {
  if (!gio_library().available())
    return gio_library().unavailable_text();
  GError* error = nullptr;
  GDBusConnection* bus = bus_address
                             ? g_dbus_connection_new_for_address_sync(
                                   bus_address->c_str(),
                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                   nullptr, nullptr, &error)
                             : g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!bus) {
    std::string why = error_text(error);
    g_clear_error(&error);
    return why;
  }
  const std::string method(power_method(kind));
  std::optional<std::string> refused;
  GVariant* can = call(bus, ("Can" + method).c_str(), nullptr, G_VARIANT_TYPE("(s)"), &error);
  if (!can) {
    refused = error_text(error);
  } else {
    const gchar* answer = nullptr;
    g_variant_get(can, "(&s)", &answer);
    refused = power_refusal(answer ? answer : "");
    g_variant_unref(can);
  }
  g_clear_error(&error);
  if (!refused) {
    // Not interactive: no one may be at the computer to answer a prompt
    // (the call's header does not allow it).
    GVariant* done = call(bus, (method + "WithFlags").c_str(),
                          g_variant_new("(t)", force ? guint64{0} : k_root_checks_locks), nullptr, &error);
    if (!done && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      // A logind older than systemd 248 takes no flags: there root passes
      // every lock.
      g_clear_error(&error);
      done = call(bus, method.c_str(), g_variant_new("(b)", FALSE), nullptr, &error);
    }
    if (done)
      g_variant_unref(done);
    else
      refused = error_text(error);
    g_clear_error(&error);
  }
  g_object_unref(bus);
  return refused;
}

} // namespace tov::platform
