// Keep-awake through logind, against a private bus that the test starts and a
// stand-in login1 Manager that the test registers on it: the lock's file
// descriptor is one end of a pipe whose other end the test watches.

#include <array>
#include <mutex>
#include <vector>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "platform/inhibit.hpp"
#include "support/latch.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_bus.hpp"

namespace tov::platform {
namespace {

// The logind stand-in's bus.
using LoginBus = tov::test::SessionBus;

constexpr const char* k_manager_xml = R"(<node><interface name="org.freedesktop.login1.Manager">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
  <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="h" direction="out"/></method>
</interface></node>)";

// A stand-in for logind's Manager: each Inhibit call answers the write end
// of a new pipe and keeps the read end, so the test sees when the caller
// closes its lock.
class FakeLogind {
public:
  explicit FakeLogind(const std::string& address)
      : service_(address, "org.freedesktop.login1", {{"/org/freedesktop/login1", k_manager_xml, &k_table}},
                 this) {}
  ~FakeLogind() {
    service_.stop();
    for (int fd : read_ends_)
      ::close(fd);
  }
  bool owned() const { return service_.owned(); }

  struct Call {
    std::array<std::string, 4> args;
    int read_end = -1;
  };
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Whether every holder of the lock of call `index` has closed it. The
  // service lets go of its own copy on its thread after the reply is sent,
  // so a close is waited for (bounded) rather than looked at once.
  static bool closed(const Call& call) {
    return tov::test::wait_until([&] { return hung_up(call); });
  }
  static bool hung_up(const Call& call) {
    pollfd watch{call.read_end, POLLIN, 0};
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & POLLHUP) != 0;
  }

private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeLogind*>(data);
    const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    int ends[2];
    if (::pipe(ends) != 0) {
      g_dbus_method_invocation_return_error(invocation, G_IO_ERROR, G_IO_ERROR_FAILED, "no pipe");
      return;
    }
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1); // takes the write end
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back({{what, who, why, mode}, ends[0]});
      self->read_ends_.push_back(ends[0]);
    }
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
    g_object_unref(fds);
  }

  static constexpr GDBusInterfaceVTable k_table{on_call, nullptr, nullptr, {}};

  std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<int> read_ends_;
  tov::test::StandInBus service_; // last: its thread ends first
};

TEST(LogindKeepAwake, HoldsTheLockWhileAReasonIsInForceAndClosesItOnNone) {
  LoginBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  FakeLogind logind(bus.address());
  ASSERT_TRUE(logind.owned());
  auto keep_awake = logind_keep_awake(bus.address());

  ASSERT_TRUE(keep_awake("Downloads are running"));
  auto calls = logind.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args,
            (std::array<std::string, 4>{"sleep:idle", "Tolvane", "Downloads are running", "block"}));
  EXPECT_FALSE(FakeLogind::hung_up(calls[0]));

  // The same reason again keeps the lock it has; another reason takes a new
  // lock and only then lets the old one go.
  ASSERT_TRUE(keep_awake("Downloads are running"));
  EXPECT_EQ(logind.calls().size(), 1u);
  ASSERT_TRUE(keep_awake("Torrents are sharing"));
  calls = logind.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(FakeLogind::closed(calls[0]));
  EXPECT_FALSE(FakeLogind::hung_up(calls[1]));

  EXPECT_TRUE(keep_awake(std::nullopt));
  EXPECT_TRUE(FakeLogind::closed(calls[1]));
  EXPECT_EQ(logind.calls().size(), 2u);
}

TEST(LogindKeepAwake, AnswersFalseWithoutLogindOrWithoutABus) {
  LoginBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  // A bus without logind on it, and a bus address where nothing listens.
  for (const std::string& address : {bus.address(), std::string("unix:path=/nonexistent/tov-no-bus")}) {
    SCOPED_TRACE(address);
    auto keep_awake = logind_keep_awake(address);
    EXPECT_FALSE(keep_awake("Downloads are running"));
    EXPECT_FALSE(keep_awake("Downloads are running"));
    EXPECT_TRUE(keep_awake(std::nullopt));
  }
}

} // namespace
} // namespace tov::platform
