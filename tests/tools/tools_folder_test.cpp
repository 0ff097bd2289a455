// The tools folder: the own-program and current records, version folders and
// which program file is in effect.

#include "tools/tools_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::tools {
namespace {
namespace fs = std::filesystem;
using tov::test::read_file;
using tov::test::TempDir;
using tov::test::write_file;

// A program file that exists, for records to point at.
fs::path program(const TempDir& dir, const std::string& name) {
  const fs::path path = dir / name;
  // write_file doesn't make the file executable. That is enough for a record, which takes effect
  // as long as its file exists, whereas a program found on PATH must be able to run.
  write_file(path, "#!/bin/sh\n");
  return path;
}

// The values are pasted in without escaping, so neither may contain a quote or a backslash. The
// same object serves as an entry of programs.json and as a whole current.json.
std::string installed_json(const std::string& version, const fs::path& exe) {
  return R"({"version": ")" + version + R"(", "exe": ")" + exe.string() + R"("})";
}

TEST(ProgramsFile, ReadsWhatItWritesAndOnlyWholeRecords) {
  TempDir dir;
  const fs::path exe = program(dir, "own-ytdlp");
  const std::string entry = installed_json("2023.03.04", exe);
  struct Case {
    const char* label;
    std::string text;
    bool has_ytdlp;
  } cases[] = {
      {"plain", R"({"yt-dlp": )" + entry + "}", true},
      {"byte-order mark", "\xEF\xBB\xBF{\"yt-dlp\": " + entry + "}", true},
      {"other keys", R"({"other": [1, {"a": 2}], "yt-dlp": )" + entry + "}", true},
      {"array of three", "[" + entry + ", null, null]", true},
      {"null entry", R"({"yt-dlp": null})", false},
      {"key twice", R"({"yt-dlp": )" + entry + R"(, "ffmpeg": )" + entry + R"(, "ffmpeg": null})", false},
      {"broken entry", R"({"yt-dlp": {"version": "1"}})", false},
      {"text after", R"({"yt-dlp": )" + entry + "} x", false},
      {"not json", "yt-dlp", false},
  };
  for (const Case& c : cases) {
    write_file(dir / "programs.json", c.text);
    const Programs read = read_programs_file(dir.path());
    EXPECT_EQ(read.ytdlp.has_value(), c.has_ytdlp) << c.label;
    // has_ytdlp looks at one field only; comparing the whole value shows that the ffmpeg entry
    // read first wasn't kept either.
    if (std::string_view(c.label) == "key twice") {
      EXPECT_EQ(read, Programs{}) << "no partial result";
    }
  }
  // A file that doesn't exist reads like one that can't be parsed: as no programs, without an
  // error.
  fs::remove(dir / "programs.json");
  EXPECT_EQ(read_programs_file(dir.path()), Programs{});
}

TEST(ProgramsFile, WritesKeysInOrderAndLeavesAbsentOnesOut) {
  TempDir dir;
  // Neither "data" nor "tools" exists yet, so the first write also has to create the folders.
  const fs::path tools = dir / "data" / "tools";
  ASSERT_TRUE(write_programs_file(tools, Programs{}));
  EXPECT_EQ(read_file(tools / "programs.json"), "{}");

  Programs programs;
  programs.gallery_dl = Installed{"1.25.3", "/usr/bin/gallery-dl"};
  programs.ytdlp = Installed{"2023.03.04", "/usr/bin/yt-dlp"};
  ASSERT_TRUE(write_programs_file(tools, programs));
  const std::string text = read_file(tools / "programs.json");
  // The exact text fixes the layout: yt-dlp before gallery-dl, two spaces of indent, no line break
  // at the end, and no key for ffmpeg, which isn't set.
  EXPECT_EQ(
      text,
      "{\n  \"yt-dlp\": {\n    \"version\": \"2023.03.04\",\n    \"exe\": \"/usr/bin/yt-dlp\"\n  },\n"
      "  \"gallery-dl\": {\n    \"version\": \"1.25.3\",\n    \"exe\": \"/usr/bin/gallery-dl\"\n  }\n}");
  EXPECT_EQ(read_programs_file(tools), programs);
  EXPECT_FALSE(fs::exists(tools / "programs.json.tmp"));

  // The bytes ff and fe are not valid UTF-8, so this path can't be written as a JSON string. The
  // error must come before the existing file is replaced, which the last check confirms.
  programs.ffmpeg = Installed{"1", fs::path("/bad\xff\xfe")};
  auto refused = write_programs_file(tools, programs);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), InstallErrorKind::bad_release);
  EXPECT_EQ(read_file(tools / "programs.json"), text) << "the old file stays";
}

TEST(ToolsFolder, OwnProgramWinsWhileItsFileExists) {
  TempDir dir;
  // Points PATH at a folder that doesn't exist. Otherwise a yt-dlp or ffmpeg installed on the
  // computer could be found as the last choice and change the results.
  const tov::test::EnvGuard no_system_programs("PATH", (dir / "empty-path").string());
  const fs::path tools = dir / "tools";
  const fs::path own = program(dir, "own-ytdlp");
  ASSERT_TRUE(
      install_program_file(tools, "yt-dlp", "2024.01.01", "yt-dlp", "managed", "https://example.com/y"));

  Programs programs;
  programs.ytdlp = Installed{"2023.03.04", own};
  ASSERT_TRUE(write_programs_file(tools, programs));
  // The own program is from 2023 and the managed copy from 2024, so the source decides and not the
  // newer version.
  EXPECT_EQ(installed_ytdlp(tools), programs.ytdlp);

  fs::remove(own);
  // The entry is ignored for as long as its file is gone, but reading doesn't rewrite
  // programs.json. The own program would count again if the file came back.
  EXPECT_FALSE(installed_entry(tools, Helper::ytdlp));
  EXPECT_EQ(installed_ytdlp(tools)->version, "2024.01.01") << "the managed copy takes over";
  EXPECT_TRUE(read_programs_file(tools).ytdlp) << "the entry stays in the file";

  // A current record that names a folder is no managed copy.
  write_file(tools / "ffmpeg" / "current.json", "");
  fs::create_directories(tools / "ffmpeg" / "v1");
  // The exe path exists, but as a folder, so a plain test for existence would accept this record.
  write_file(tools / "ffmpeg" / "current.json", installed_json("v1", tools / "ffmpeg" / "v1"));
  EXPECT_FALSE(ffmpeg::read_current_record(tools));
  EXPECT_FALSE(installed_ffmpeg(tools));
}

TEST(ToolsFolder, TooOldOwnGalleryDlIsPassedOver) {
  TempDir dir;
  const tov::test::EnvGuard no_system_programs("PATH", (dir / "empty-path").string());
  const fs::path tools = dir / "tools";
  const fs::path own = program(dir, "own-gallery-dl");
  // The managed copy has to be there before the loop: it is what takes effect whenever the own
  // program is passed over.
  ASSERT_TRUE(
      install_program_file(tools, "gallery-dl", "v1.26.0", "gallery-dl", "managed", "https://e.com/g"));
  struct Case {
    const char* version;
    bool too_old;
  } cases[] = {{"1.19.9", true}, {"1.20.0", false}, {"v1.25", false}, {"nightly", false}, {"0.9", true}};
  // The limit is 1.20.0 and is itself accepted. A leading "v" doesn't matter, "v1.25" passes with
  // two parts, and "nightly" has no number to compare, so it isn't called too old.
  for (const Case& c : cases) {
    EXPECT_EQ(gallery::is_too_old(c.version), c.too_old) << c.version;
    Programs programs;
    programs.gallery_dl = Installed{c.version, own};
    ASSERT_TRUE(write_programs_file(tools, programs));
    const auto in_effect = installed_gallery_dl(tools);
    ASSERT_TRUE(in_effect) << c.version;
    // With 1.19.9 the managed v1.26.0 is expected, with 1.20.0 the own file. outdated_own_program
    // must name an entry in just the cases where the own file was passed over.
    EXPECT_EQ(in_effect->exe, c.too_old ? tools / "gallery-dl" / "v1.26.0" / "gallery-dl" : own) << c.version;
    EXPECT_EQ(gallery::outdated_own_program(tools).has_value(), c.too_old) << c.version;
  }
}

TEST(ToolsFolder, SystemProgramIsTheLastChoiceWithItsVersion) {
  TempDir dir;
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  // The version of a system program comes from its output. gallery-dl prints nothing else, while
  // for ffmpeg the word after "version" has to be picked out, giving "5.1.4-0+deb12u1".
  write_file(bin / "gallery-dl", "#!/bin/sh\necho 1.25.3\n");
  write_file(bin / "ffmpeg", "#!/bin/sh\necho 'ffmpeg version 5.1.4-0+deb12u1 Copyright (c) 2000-2023'\n");
  ::chmod((bin / "gallery-dl").c_str(), 0755);
  ::chmod((bin / "ffmpeg").c_str(), 0755);
  // This one gets no chmod, unlike the other two, so it is on PATH but can't be run.
  write_file(bin / "yt-dlp", "not executable");
  // The entry "relative" comes first and isn't an absolute folder, so the search has to go on to
  // bin. The scripts still run with this short PATH, because they name /bin/sh in full and echo is
  // built into the shell.
  const tov::test::EnvGuard path("PATH", "relative:" + bin.string());
  const fs::path tools = dir / "tools";

  EXPECT_EQ(installed_gallery_dl(tools), (Installed{"1.25.3", bin / "gallery-dl"}));
  EXPECT_EQ(installed_ffmpeg(tools), (Installed{"5.1.4-0+deb12u1", bin / "ffmpeg"}));
  EXPECT_FALSE(installed_ytdlp(tools)) << "a file that cannot run is not a program";
  // With no data folder there can be neither records nor managed copies, which leaves the system
  // program.
  EXPECT_EQ(installed_program(std::nullopt, Helper::gallery_dl)->exe, bin / "gallery-dl") << "no data folder";

  ASSERT_TRUE(
      install_program_file(tools, "gallery-dl", "v1.26.0", "gallery-dl", "managed", "https://e.com/g"));
  EXPECT_EQ(installed_gallery_dl(tools)->version, "v1.26.0") << "the managed copy comes first";
}

TEST(InstallProgramFile, RefusesUnsafeVersionsBeforeWritingAnything) {
  TempDir dir;
  const fs::path tools = dir / "tools";
  // The version becomes a folder name below tools/yt-dlp. An empty one would mean that folder
  // itself, ".." its parent, and a slash a nested path; the colon and the backslash have such a
  // meaning on Windows.
  for (const char* version : {"", ".hidden", "..", "1.0/2", "C:1", "a\\b"}) {
    auto refused = install_program_file(tools, "yt-dlp", version, "yt-dlp", "x", "https://e.com/y");
    ASSERT_FALSE(refused) << version;
    EXPECT_EQ(refused.error().message(), "unexpected release data: version " + std::string(version));
  }
  // Not even the tools folder may appear, so the version has to be checked before any folder is
  // created.
  EXPECT_FALSE(fs::exists(tools));
}

TEST(InstallProgramFile, KeepsTheCurrentAndThePreviousOfItsOwnVersions) {
  TempDir dir;
  const fs::path tools = dir / "tools";
  const fs::path helper = tools / "yt-dlp";
  // Set up before the first install, so that the clean-up after each version meets a folder and a
  // file it must leave alone.
  fs::create_directories(helper / "other");
  write_file(helper / "yt-dlp.part", "a download of the installer's");
  // The order matters: after C the current version is C and the previous one B, so A is the one
  // removed.
  for (const char* version : {"A", "B", "C"})
    ASSERT_TRUE(install_program_file(tools, "yt-dlp", version, "yt-dlp", std::string("body ") + version,
                                     "https://example.com/releases/yt-dlp"));
  EXPECT_FALSE(fs::exists(helper / "A"));
  EXPECT_TRUE(fs::exists(helper / "other")) << "not a folder the installer made";
  EXPECT_TRUE(fs::exists(helper / "B" / "yt-dlp"));
  EXPECT_TRUE(fs::exists(helper / "yt-dlp.part")) << "files are never touched";
  const fs::path exe = helper / "C" / "yt-dlp";
  EXPECT_EQ(read_file(exe), "body C");
  EXPECT_EQ(read_file(helper / "current.json"),
            "{\n  \"version\": \"C\",\n  \"exe\": \"" + exe.string() + "\"\n}");
  // The record just written must also be readable through read_legacy_current, with the same
  // version and path.
  EXPECT_EQ(read_legacy_current(tools), (Installed{"C", exe}));
  struct stat st {};
  // An assert, since after a failed stat the mode would still be zero and the next check would
  // report the wrong cause. The mask 0777 drops the file type bits and keeps the permissions.
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the program can run, for its owner only";

  char origin[256] = {};
  // getxattr writes no closing zero, so the string is built from the returned length. One byte
  // less than the buffer is offered, which leaves room for 255.
  const ssize_t got = ::getxattr(exe.c_str(), "user.xdg.origin.url", origin, sizeof origin - 1);
  if (got >= 0) { // some file systems keep no attributes; the install goes on then
    EXPECT_EQ(std::string(origin, static_cast<std::size_t>(got)), "https://example.com/releases/yt-dlp");
  }
}

TEST(InstallError, SentencesOfEveryKind) {
  // Most kinds put fixed words around the detail they are given, while download and adapter pass
  // their text through unchanged. too_old takes the name, the version found and the lowest
  // accepted one, in that order.
  struct Case {
    InstallError error;
    const char* text;
  } cases[] = {
      {InstallError::http("timed out"), "network: timed out"},
      {InstallError::io("No space left on device"), "disk: No space left on device"},
      {InstallError::bad_signature(), "the release's checksum list is not signed by its publisher's key"},
      {InstallError::bad_checksum(), "the downloaded program doesn't match its signed checksum"},
      {InstallError::missing("SHA2-256SUMS"), "the release has no SHA2-256SUMS"},
      {InstallError::bad_release("version .x"), "unexpected release data: version .x"},
      {InstallError::not_the_program("gallery-dl"), "this program isn't gallery-dl"},
      {InstallError::too_old("gallery-dl", "1.19.0", "1.20.0"),
       "gallery-dl 1.19.0 is too old: it needs 1.20.0 or newer"},
      {InstallError::download("the server answered 404"), "the server answered 404"},
      {InstallError::adapter("the adapter eth9 is not connected"), "the adapter eth9 is not connected"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.error.message(), c.text);
}

} // namespace
} // namespace tov::tools
