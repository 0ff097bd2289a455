// Showing a file in the file manager, against a private bus that the test
// starts and a stand-in org.freedesktop.FileManager1 that the test registers
// on it: the file's address arrives whole, and a bus without a file manager
// answers with an error rather than silence.

#include <mutex>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/file_manager.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_bus.hpp"

namespace tov::platform {
namespace {

using SessionBus = tov::test::SessionBus;

constexpr const char* k_file_manager_xml = R"(<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>)";

// Records the addresses of every ShowItems call.
class FakeFileManager {
public:
  // Passing `this` hands the object to on_call as its data pointer, so the object has to stay in
  // place for as long as the service runs.
  explicit FakeFileManager(const std::string& address)
      : service_(address, "org.freedesktop.FileManager1",
                 {{"/org/freedesktop/FileManager1", k_file_manager_xml, &k_table}}, this) {}
  bool owned() const { return service_.owned(); }
  // Returns a copy made under the lock, because on_call adds to the list from the service's own
  // thread.
  std::vector<std::vector<std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    GVariantIter* items = nullptr;
    const gchar* startup = nullptr;
    // "as" allocates an iterator that has to be freed below, while "&s" only points into the
    // parameters, so startup must not be freed.
    g_variant_get(parameters, "(as&s)", &items, &startup);
    std::vector<std::string> call;
    const gchar* item = nullptr;
    // "&s" lends each address from the message; emplace_back makes the copy that outlives the
    // call.
    while (g_variant_iter_next(items, "&s", &item))
      call.emplace_back(item);
    g_variant_iter_free(items);
    {
      // The call is recorded before it is answered, so whoever has received the answer already
      // finds it in calls().
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(std::move(call));
    }
    // ShowItems has no out arguments, so a null value sends an empty reply. This also gives up the
    // invocation, which must not be used afterwards.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static constexpr GDBusInterfaceVTable k_table{on_call, nullptr, nullptr, {}};

  std::mutex mutex_;
  std::vector<std::vector<std::string>> calls_;
  tov::test::StandInBus service_; // last: its thread ends first
};

TEST(FileManager, ShowsTheFileByItsWholeAddress) {
  SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  FakeFileManager manager(bus.address());
  ASSERT_TRUE(manager.owned());
  // The name holds the characters that would break an unescaped address: a blank becomes %20, "#"
  // would start a fragment and becomes %23, and "%" would start an escape and becomes %25.
  auto shown = show_in_file_manager("/tmp/Big Buck Bunny/#1 100%.mkv", bus.address());
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(manager.calls(),
            (std::vector<std::vector<std::string>>{{"file:///tmp/Big%20Buck%20Bunny/%231%20100%25.mkv"}}));
}

TEST(FileManager, ABusWithoutAFileManagerSaysSo) {
  SessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  // The bus is running but nobody owns the name, so the error has to mention the service. The last
  // check uses an address with no bus at all, which must also come back as an error.
  auto shown = show_in_file_manager("/tmp/x", bus.address());
  ASSERT_FALSE(shown);
  EXPECT_NE(shown.error().find("FileManager1"), std::string::npos) << shown.error();
  EXPECT_FALSE(show_in_file_manager("/tmp/x", "unix:path=/nonexistent/bus"));
}

TEST(FileManager, AddressesEscapeAllButTheUnreservedCharacters) {
  struct Case {
    const char* path;
    const char* address;
  } cases[] = {
      {"/tmp/a b#c%?.txt", "file:///tmp/a%20b%23c%25%3F.txt"},
      {"/tmp/caf\xC3\xA9", "file:///tmp/caf%C3%A9"},
      {"/tmp/x-y_z.~1", "file:///tmp/x-y_z.~1"},
      {"/tmp/bad\xFF", "file:///tmp/bad%FF"},
  };
  // Escaping works on bytes, not characters: the two bytes C3 A9 become %C3%A9, and a lone FF,
  // which is not valid UTF-8, still becomes %FF. The slashes stay, as they separate the parts of
  // the path.
  for (const Case& c : cases)
    EXPECT_EQ(file_address(c.path), c.address) << c.path;
}

} // namespace
} // namespace tov::platform
