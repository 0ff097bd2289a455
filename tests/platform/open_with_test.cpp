// "Open with..." through the desktop portal, against a private bus that the
// test starts and a stand-in org.freedesktop.portal.Desktop registered on
// it: OpenFile arrives with `ask` set and a descriptor of the very file; a
// bus without a portal, or a file that cannot be opened, answers with an
// error rather than silence. Without a portal, the programs a desktop lists
// for the file's type (a data folder of the test's own that GIO reads) come
// default first, and the picked one is started on the file.

#include <fstream>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>

#include "platform/open_with.hpp"
#include "support/desktop_programs.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_bus.hpp"
#include "support/temp_dir.hpp"

namespace tov::platform {
namespace {

using SessionBus = tov::test::SessionBus;

constexpr const char* k_portal_xml = R"(<node><interface name="org.freedesktop.portal.OpenURI">
  <method name="OpenFile"><arg type="s" direction="in"/><arg type="h" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
</interface></node>)";

struct Call {
  bool ask = false;
  std::string content; // what the handed descriptor reads
};

// Records every OpenFile call: its `ask` option and the file behind the
// descriptor.
class FakePortal {
public:
  explicit FakePortal(const std::string& address)
      : service_(address, "org.freedesktop.portal.Desktop",
                 {{"/org/freedesktop/portal/desktop", k_portal_xml, &k_table}}, this) {}
  bool owned() const { return service_.owned(); }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    const gchar* parent = nullptr;
    gint32 handle = -1;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&sh@a{sv})", &parent, &handle, &options);
    Call call;
    gboolean ask = FALSE;
    if (g_variant_lookup(options, "ask", "b", &ask))
      call.ask = ask;
    g_variant_unref(options);
    GDBusMessage* message = g_dbus_method_invocation_get_message(invocation);
    if (GUnixFDList* fds = g_dbus_message_get_unix_fd_list(message)) {
      const int fd = g_unix_fd_list_get(fds, handle, nullptr);
      char buffer[256];
      const ssize_t got = fd >= 0 ? ::pread(fd, buffer, sizeof buffer, 0) : -1;
      if (got > 0)
        call.content.assign(buffer, std::size_t(got));
      if (fd >= 0)
        ::close(fd);
    }
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(std::move(call));
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(o)", "/org/freedesktop/portal/desktop/request/1_1/t"));
  }

  static constexpr GDBusInterfaceVTable k_table{on_call, nullptr, nullptr, {}};

  std::mutex mutex_;
  std::vector<Call> calls_;
  tov::test::StandInBus service_; // last: its thread ends first
};

TEST(OpenWith, ThePortalAsksWhichProgramWithTheFileItself) {
  SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  FakePortal portal(bus.address());
  ASSERT_TRUE(portal.owned());
  tov::test::TempDir dir;
  const std::filesystem::path file = dir.path() / "Big Buck Bunny #1.mkv";
  std::ofstream(file) << "the film";
  auto asked = choose_program_for(file, bus.address());
  ASSERT_TRUE(asked) << asked.error();
  const std::vector<Call> calls = portal.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].ask);
  EXPECT_EQ(calls[0].content, "the film");
}

TEST(OpenWith, NoPortalOrNoFileSaysSo) {
  SessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  tov::test::TempDir dir;
  const std::filesystem::path file = dir.path() / "a.txt";
  std::ofstream(file) << "a";
  auto no_portal = choose_program_for(file, bus.address());
  ASSERT_FALSE(no_portal);
  EXPECT_NE(no_portal.error().find("portal"), std::string::npos) << no_portal.error();
  auto no_file = choose_program_for(dir.path() / "gone.txt", bus.address());
  ASSERT_FALSE(no_file);
  EXPECT_EQ(no_file.error(), "No such file or directory");
}

// GIO reads the desktop's folders once per process: the lists are read in
// a process of their own, started with this test's folders.
TEST(OpenWith, TheDesktopsProgramsForTheTypeComeDefaultFirstAndThePickedOneStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tov::test::TempDir dir;
  const tov::test::EnvGuard home("XDG_DATA_HOME", (dir.path() / "share").string());
  const tov::test::EnvGuard config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  tov::test::DesktopPrograms desktop(dir.path() / "share");
  ASSERT_TRUE(desktop.ok()) << "update-mime-database did not build the test's type";
  desktop.add("tov-viewer", "Tov Viewer");
  desktop.add("tov-editor", "Tov Editor");
  desktop.add("tov-hidden", "Tov Hidden", false);
  desktop.make_default("tov-editor");
  const std::filesystem::path file = dir.path() / "notes #1.tovtest";
  std::ofstream(file) << "notes";
  // In the child: the lists and the start, each said on stderr.
  const auto lists_and_starts = [&] {
    const std::string type = content_type_of(file);
    const std::vector<Program> programs = programs_for(file);
    std::string listed;
    for (const Program& p : programs)
      listed += p.id + (p.is_default ? "*" : "") + " ";
    std::fprintf(stderr, "type %s: %s\n", type.c_str(), listed.c_str());
    const std::vector<Program> wanted{{"tov-editor.desktop", "Tov Editor", true},
                                      {"tov-viewer.desktop", "Tov Viewer", false}};
    const bool started = open_with_program("tov-viewer.desktop", file).has_value() &&
                         tov::test::wait_until([&] { return !desktop.started("tov-viewer").empty(); });
    std::fprintf(stderr, "started with: %s\n", desktop.started("tov-viewer").c_str());
    const bool unknown = !open_with_program("tov-none.desktop", file).has_value();
    return type == tov::test::k_test_type && programs == wanted && started &&
           desktop.started("tov-viewer") == file.string() + "\n" && unknown;
  };
  // NOTE: _Exit, so that the child's leak check does not count what GIO keeps.
  EXPECT_EXIT(std::_Exit(lists_and_starts() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tov::platform
