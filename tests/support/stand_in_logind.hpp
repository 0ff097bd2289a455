#pragma once
// A stand-in for logind's power methods on a private bus the test starts:
// CanPowerOff, CanSuspend and CanHibernate answer what the test set ("yes"
// unless told), PowerOff, Suspend and Hibernate are recorded with their
// interactive flag, or refused with a D-Bus error when the test says so.
// Inhibit hands out one end of a pipe and keeps the other, so that the test
// sees the reason given and when the caller let go of its lock.
// The machine's own logind is never asked.
//
// Needs GIO (the test program links gio-unix-2.0 directly).

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include "support/latch.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_bus.hpp"

namespace tov::test {

class StandInLogind {
public:
  struct Call {
    std::string method;
    bool interactive = false;
    std::optional<std::uint64_t> flags{}; // the WithFlags forms' argument
    friend bool operator==(const Call&, const Call&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Call& call) {
      out << call.method << (call.interactive ? " interactive" : "");
      if (call.flags)
        out << " flags " << *call.flags;
      return out;
    }
  };

  explicit StandInLogind(const std::string& address)
      : service_(address, "org.freedesktop.login1", {{"/org/freedesktop/login1", k_xml, &k_table}}, this) {}
  ~StandInLogind() {
    service_.stop();
    for (int fd : lock_ends_)
      ::close(fd);
  }
  StandInLogind(const StandInLogind&) = delete;
  StandInLogind& operator=(const StandInLogind&) = delete;

  bool owned() const { return service_.owned(); }
  // The answer of "Can" + method ("PowerOff" ...).
  void set_can(const std::string& method, std::string answer) {
    std::lock_guard lock(mutex_);
    can_[method] = std::move(answer);
  }
  // The method answers this error instead of doing it.
  void set_refusal(const std::string& method, std::string message) {
    std::lock_guard lock(mutex_);
    refusals_[method] = std::move(message);
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Answers the WithFlags forms as a logind before systemd 248 does.
  void without_flags() {
    std::lock_guard lock(mutex_);
    without_flags_ = true;
  }
  // Raised on every power call (not the Can* questions).
  const Count& called() const { return called_; }
  // The reasons of the Inhibit calls, in order.
  std::vector<std::string> inhibit_reasons() {
    std::lock_guard lock(mutex_);
    return reasons_;
  }
  // Whether every lock handed out so far has been let go.
  bool locks_released() {
    std::lock_guard lock(mutex_);
    for (int fd : lock_ends_) {
      pollfd poll_fd{fd, POLLIN, 0};
      if (::poll(&poll_fd, 1, 0) != 1 || !(poll_fd.revents & POLLHUP))
        return false;
    }
    return true;
  }

private:
  static constexpr const char* k_xml = R"(<node><interface name="org.freedesktop.login1.Manager">
  <method name="CanPowerOff"><arg type="s" direction="out"/></method>
  <method name="CanSuspend"><arg type="s" direction="out"/></method>
  <method name="CanHibernate"><arg type="s" direction="out"/></method>
  <method name="PowerOff"><arg type="b" direction="in"/></method>
  <method name="Suspend"><arg type="b" direction="in"/></method>
  <method name="Hibernate"><arg type="b" direction="in"/></method>
  <method name="PowerOffWithFlags"><arg type="t" direction="in"/></method>
  <method name="SuspendWithFlags"><arg type="t" direction="in"/></method>
  <method name="HibernateWithFlags"><arg type="t" direction="in"/></method>
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
  <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="h" direction="out"/></method>
</interface></node>)";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method_name,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInLogind*>(data);
    const std::string method = method_name;
    std::unique_lock lock(self->mutex_);
    if (method.starts_with("Can")) {
      auto answer = self->can_.find(method.substr(3));
      const std::string can = answer == self->can_.end() ? "yes" : answer->second;
      lock.unlock();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", can.c_str()));
      return;
    }
    if (method == "Inhibit") {
      const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
      g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
      int ends[2];
      if (::pipe(ends) != 0) {
        lock.unlock();
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "no pipe");
        return;
      }
      self->reasons_.emplace_back(why);
      self->lock_ends_.push_back(ends[0]);
      lock.unlock();
      GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1); // takes the write end
      g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
      g_object_unref(fds);
      return;
    }
    if (method.ends_with("WithFlags")) {
      if (self->without_flags_) {
        lock.unlock();
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "No such method");
        return;
      }
      guint64 flags = 0;
      g_variant_get(parameters, "(t)", &flags);
      const bool asked = (g_dbus_message_get_flags(g_dbus_method_invocation_get_message(invocation)) &
                          G_DBUS_MESSAGE_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION) != 0;
      self->calls_.push_back({method, asked, flags});
    } else {
      gboolean interactive = FALSE;
      g_variant_get(parameters, "(b)", &interactive);
      self->calls_.push_back({method, interactive != FALSE});
    }
    // A refusal told for "Suspend" is SuspendWithFlags' too.
    auto refusal = self->refusals_.find(method.substr(0, method.find("WithFlags")));
    const std::optional<std::string> refused =
        refusal == self->refusals_.end() ? std::nullopt : std::optional(refusal->second);
    lock.unlock();
    if (refused)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                 refused->c_str());
    else
      g_dbus_method_invocation_return_value(invocation, nullptr);
    self->called_.add();
  }

  static constexpr GDBusInterfaceVTable k_table{on_call, nullptr, nullptr, {}};

  Count called_;
  std::mutex mutex_;
  std::map<std::string, std::string> can_;
  std::map<std::string, std::string> refusals_;
  std::vector<Call> calls_;
  bool without_flags_ = false;
  std::vector<std::string> reasons_;
  std::vector<int> lock_ends_;
  StandInBus service_; // last: its thread ends first
};

} // namespace tov::test
