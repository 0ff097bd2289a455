// The portal's file dialogs without a session bus answer as cancelled, at
// once, like a dialog that cannot be shown.

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/file_dialog.hpp"
#include "support/temp_dir.hpp"

namespace tov::platform::test {
namespace {

TEST(PortalDialogs, NoSessionBusIsACancel) {
  tov::test::TempDir dir;
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string before = saved ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  auto dialogs = portal_file_dialogs();
  for (auto kind : {DialogKind::open_file, DialogKind::save_file, DialogKind::folder})
    EXPECT_EQ(
        dialogs->show({.kind = kind, .title = "Export", .filters = {{"EF2", {"ef2"}}}, .file_name = "d.ef2"}),
        std::nullopt);
  if (saved)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", before.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
} // namespace tov::platform::test
