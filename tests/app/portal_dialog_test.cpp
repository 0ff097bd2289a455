// The portal's file dialogs without a session bus answer as cancelled, at
// once, like a dialog that cannot be shown.

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/file_dialog.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::platform::test {
namespace {

TEST(PortalDialogs, NoSessionBusIsACancel) {
  tov::test::TempDir dir;
  const tov::test::EnvGuard bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
  auto dialogs = portal_file_dialogs();
  for (auto kind : {DialogKind::open_file, DialogKind::save_file, DialogKind::folder})
    EXPECT_EQ(
        dialogs->show({.kind = kind, .title = "Export", .filters = {{"EF2", {"ef2"}}}, .file_name = "d.ef2"}),
        std::nullopt);
}

} // namespace
} // namespace tov::platform::test
