#include "platform/inhibit.hpp"

#include <memory>
#include <mutex>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "platform/lazy_glib.hpp"

#include "base/log.hpp"
#include "platform/unique_fd.hpp"

namespace tov::platform {
namespace {

constexpr int k_call_timeout_ms = 5000;

class Inhibitor {
public:
  explicit Inhibitor(std::optional<std::string> bus_address) : bus_address_(std::move(bus_address)) {}
  Inhibitor(const Inhibitor&) = delete;
  Inhibitor& operator=(const Inhibitor&) = delete;
  ~Inhibitor() {
    if (bus_)
      g_object_unref(bus_);
  }

  bool request(const std::optional<std::string>& reason) {
    std::lock_guard lock(mutex_);
    if (!reason) {
      lock_.reset();
      held_reason_.reset();
      return true;
    }
    if (lock_ && held_reason_ == reason)
      return true;
    // The new lock is taken before the old one is let go, so the computer
    // is never left free to sleep in between.
    UniqueFd taken = inhibit(*reason);
    if (!taken)
      return false;
    lock_ = std::move(taken);
    held_reason_ = reason;
    return true;
  }

private:
  GDBusConnection* connection(GError** error) {
    if (bus_)
      return bus_;
    if (bus_address_)
      bus_ = g_dbus_connection_new_for_address_sync(
          bus_address_->c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, error);
    else
      bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error);
    return bus_;
  }

  UniqueFd inhibit(const std::string& reason) {
    if (!gio_library().available()) {
      if (!complained_)
        log::logger("tov_platform::inhibit")->warn("keep-awake: {}", gio_library().unavailable_text());
      complained_ = true;
      return {};
    }
    GError* error = nullptr;
    GDBusConnection* bus = connection(&error);
    GUnixFDList* fds = nullptr;
    GVariant* answer = nullptr;
    if (bus)
      answer = g_dbus_connection_call_with_unix_fd_list_sync(
          bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
          "Inhibit", g_variant_new("(ssss)", "sleep:idle", "Tolvane", reason.c_str(), "block"),
          G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, k_call_timeout_ms, nullptr, &fds, nullptr, &error);
    UniqueFd taken;
    if (answer) {
      gint32 index = -1;
      g_variant_get(answer, "(h)", &index);
      g_variant_unref(answer);
      if (fds)
        taken.reset(g_unix_fd_list_get(fds, index, &error));
    }
    if (fds)
      g_object_unref(fds);
    if (!taken)
      complain(error);
    g_clear_error(&error);
    return taken;
  }

  // One line for the first failure: a machine without logind would
  // otherwise repeat it with every request.
  void complain(const GError* error) {
    if (complained_)
      return;
    complained_ = true;
    log::logger("tov_platform::inhibit")
        ->warn("keep-awake: logind refused an inhibitor lock: {}",
               error ? error->message : "no file descriptor in its answer");
  }

  std::mutex mutex_;
  std::optional<std::string> bus_address_;
  GDBusConnection* bus_ = nullptr;
  UniqueFd lock_;
  std::optional<std::string> held_reason_;
  bool complained_ = false;
};

} // namespace

KeepAwakeRequestFn logind_keep_awake(std::optional<std::string> bus_address) {
  auto inhibitor = std::make_shared<Inhibitor>(std::move(bus_address));
  return [inhibitor](const std::optional<std::string>& reason) { return inhibitor->request(reason); };
}

} // namespace tov::platform
