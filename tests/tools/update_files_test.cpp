// Unpacking an update, moving it over the program's folder with ".old"
// renames, and removing the leftovers.

#include "tools/update_files.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::tools::update {
namespace {
namespace fs = std::filesystem;
using tov::test::read_file;
using tov::test::write_file;

// A zip made by Python's zipfile, entries named exactly as given.
void make_zip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Names and bodies land unescaped inside Python's single-quoted literals, so neither may hold a
  // single quote, a backslash or a line break. The zip's path is passed as an argument and needs
  // no such care.
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
  for (const auto& [name, body] : entries)
    script += "z.writestr(" + std::string("'") + name + "', '" + body + "')\n";
  script += "z.close()\n";
  auto python = tov::test::start_program({"python3", "-c", script, zip.string()});
  auto done = python.wait_for(std::chrono::seconds(60));
  // A fatal assertion returns from this helper only; the calling test still goes on to its next
  // line.
  ASSERT_TRUE(done && done->code == 0) << (done ? done->err : "python did not end");
}

std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    out.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  // Directory iteration has no set order, so the result is sorted to compare with a literal list.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UpdateFiles, UnpacksOnlySafeNamesAndFindsTheTopFolder) {
  tov::test::TempDir dir;
  // The last three entries point outside the target: "../escape" from out/ is dir/escape, "/abs"
  // is absolute, and "Tolvane/../../up" climbs one level more than it descends. They are skipped
  // without failing the whole unpacking.
  make_zip(dir / "u.zip", {{"Tolvane/", ""},
                           {"Tolvane/tolvane", "new program"},
                           {"Tolvane/lib/a.so", "lib"},
                           {"../escape", "x"},
                           {"/abs", "x"},
                           {"Tolvane/../../up", "x"}});
  ASSERT_TRUE(unzip_to(dir / "u.zip", dir / "out"));
  // "Tolvane/lib/" has no entry of its own in the zip; it exists because a.so needs it.
  EXPECT_EQ(tree(dir / "out"),
            (std::vector<std::string>{"Tolvane/", "Tolvane/lib/", "Tolvane/lib/a.so", "Tolvane/tolvane"}));
  EXPECT_FALSE(fs::exists(dir / "escape"));
  EXPECT_EQ(content_root(dir / "out"), dir / "out" / "Tolvane");
  // Even an empty file beside the lone top folder moves the content root up to the unpacked folder
  // itself.
  write_file(dir / "out" / "second", "");
  EXPECT_EQ(content_root(dir / "out"), dir / "out") << "two top entries";

  write_file(dir / "bad.zip", "not a zip");
  auto bad = unzip_to(dir / "bad.zip", dir / "out2");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), InstallErrorKind::bad_release);
  // A file that can't be opened is an io error, unlike one that is there but isn't a zip.
  auto missing = unzip_to(dir / "missing.zip", dir / "out2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), InstallErrorKind::io);
}

TEST(UpdateFiles, AppBundleAroundTheProgram) {
  EXPECT_EQ(app_bundle_of("/Applications/Tolvane.app/Contents/MacOS/tolvane"),
            fs::path("/Applications/Tolvane.app"));
  EXPECT_FALSE(app_bundle_of("/opt/tolvane/MacOS/tolvane"));
  // The folder names are matched with their case: "macos" is not "MacOS".
  EXPECT_FALSE(app_bundle_of("/Applications/Tolvane.app/Contents/macos/tolvane"));
}

} // namespace
} // namespace tov::tools::update
