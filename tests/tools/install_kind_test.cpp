// How the running copy was installed, from what lies beside the program.

#include "tools/install_kind.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tov::tools {
namespace {

// Lays files beside a made-up program path and asks install_kind_for what they tell; the program
// itself is not created, so the path alone matters.
TEST(InstallKind, FromWhatLiesBesideTheProgram) {
  tov::test::TempDir dir;
  const auto program = dir / "tolvane";
  EXPECT_EQ(install_kind_for(false, program), InstallKind::plain_zip);
  // An empty file is enough: its presence beside the program marks an installer copy.
  tov::test::write_file(dir / "unins000.exe", "");
  EXPECT_EQ(install_kind_for(false, program), InstallKind::installer);
  EXPECT_EQ(install_kind_for(true, program), InstallKind::portable_zip)
      << "portable wins over the uninstaller";
  // Without a program path there is no folder to look in.
  EXPECT_EQ(install_kind_for(false, std::nullopt), InstallKind::from_source);
  EXPECT_EQ(install_kind_for(false, std::filesystem::path("tolvane")), InstallKind::plain_zip)
      << "no folder: the current one (which holds no uninstaller here)";

  EXPECT_EQ(install_kind_text(InstallKind::installer), "The installer (setup.exe)");
  EXPECT_EQ(install_kind_text(InstallKind::portable_zip), "The portable zip");
  EXPECT_EQ(install_kind_text(InstallKind::plain_zip), "The plain zip");
  EXPECT_EQ(install_kind_text(InstallKind::from_source), "Built from source");
  // Two calls in one process must agree, whatever kind this build is.
  EXPECT_EQ(install_kind(), install_kind()) << "worked out once";
}

} // namespace
} // namespace tov::tools
