// Whether the browsers can find the browser host, read back from the
// manifests in their folders, and the integration check's lines.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/requests/browser_integration.hpp"
#include "support/temp_dir.hpp"

namespace tov::extension {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary tree, and the check is pointed at roots inside it, so browsers
// set up on the machine that runs the tests don't affect the result.
class HostRegistrationTest : public testing::Test {
protected:
  // The system root stands in for "/", so a manifest for all users, such as one in etc/chromium,
  // can be written without touching the real folder.
  host_folders::HostRoots roots() const {
    return {.home = dir_.path() / "home",
            .config = dir_.path() / "home" / ".config",
            .system = dir_.path() / "root"};
  }
  // A manifest in `folder` (under the temporary root) with `text`.
  void manifest(const fs::path& folder, const std::string& text) const {
    // The stream below creates no folders and would fail without a word if this one were absent. A
    // folder that is already there is no error.
    fs::create_directories(dir_.path() / folder);
    // The unnamed stream closes at the end of the statement, so the manifest is complete on disk
    // before a check reads it.
    std::ofstream(dir_.path() / folder / "com.tolvane.host.json") << text;
  }
  // Makes a file that is merely there: no execute permission is set, and the check still counts it
  // as registered.
  fs::path program(const std::string& name) const {
    const fs::path path = dir_.path() / name;
    std::ofstream(path) << "#!/bin/sh\n";
    return path;
  }
  // The path goes into the JSON without escaping, so it must hold no quotes or backslashes.
  static std::string naming(const fs::path& program) {
    return R"({"name": "com.tolvane.host", "path": ")" + program.string() + R"(", "type": "stdio"})";
  }
  tov::test::TempDir dir_;
};

// Nothing is removed between the steps: each check also sees all the manifests written before it,
// which is what shows which of them wins.
TEST_F(HostRegistrationTest, AManifestCountsOnlyWhenTheProgramItNamesIsThere) {
  EXPECT_TRUE(std::holds_alternative<NotRegistered>(check_host_registration(roots())));

  // Unreadable manifests are passed over.
  manifest("home/.config/chromium/NativeMessagingHosts", "{not json");
  // This one and the next are valid JSON of the wrong shape, a number as the path and a list in
  // place of an object. They count as no manifest at all, not as one whose program is missing.
  manifest("home/.config/google-chrome/NativeMessagingHosts", R"({"path": 7})");
  manifest("home/.config/vivaldi/NativeMessagingHosts", "[]");
  EXPECT_TRUE(std::holds_alternative<NotRegistered>(check_host_registration(roots())));

  // One that names a program that has gone: Missing, with the first such path.
  manifest("home/.mozilla/native-messaging-hosts", naming(dir_.path() / "gone" / "tolvane-nmhost"));
  const HostRegistration missing = check_host_registration(roots());
  ASSERT_TRUE(std::holds_alternative<Missing>(missing));
  EXPECT_EQ(std::get<Missing>(missing).program, dir_.path() / "gone" / "tolvane-nmhost");

  // A system-wide one with a program that exists wins over that.
  manifest("root/etc/chromium/native-messaging-hosts", naming(program("tolvane-nmhost")));
  // The manifest with the missing program is still in place, so the search has to go on past it
  // instead of reporting the first one it meets.
  EXPECT_TRUE(std::holds_alternative<Registered>(check_host_registration(roots())));
}

// Chromium's family is asked before Firefox, each in the user's folders and
// then in those for all users: the missing program named is the first in
// that order, and a good manifest anywhere still wins.
TEST_F(HostRegistrationTest, ChromiumsFoldersComeBeforeFirefoxs) {
  // Firefox's manifest is written first and lies in the user's folder, Chromium's in a folder for
  // all users. Chromium's is still the one named, so the browser family outranks both.
  manifest("home/.mozilla/native-messaging-hosts", naming(dir_.path() / "gone-firefox" / "tolvane-nmhost"));
  manifest("root/etc/chromium/native-messaging-hosts",
           naming(dir_.path() / "gone-chromium" / "tolvane-nmhost"));
  const HostRegistration missing = check_host_registration(roots());
  ASSERT_TRUE(std::holds_alternative<Missing>(missing));
  EXPECT_EQ(std::get<Missing>(missing).program, dir_.path() / "gone-chromium" / "tolvane-nmhost");
  // The good manifest lies in the group asked last, behind two whose programs are missing.
  manifest("root/usr/lib/mozilla/native-messaging-hosts", naming(program("tolvane-nmhost")));
  EXPECT_TRUE(std::holds_alternative<Registered>(check_host_registration(roots())));
}

TEST_F(HostRegistrationTest, ARelativeProgramIsFoundBesideItsManifest) {
  const fs::path folder = "home/.config/chromium/NativeMessagingHosts";
  // The blanks around the name are dropped, and the rest is taken from the manifest's own folder,
  // not from the directory the test runs in.
  manifest(folder, R"({"path": "  host-beside  "})");
  // The manifest itself can be read, so the result is a missing program and not an absent
  // registration.
  EXPECT_TRUE(std::holds_alternative<Missing>(check_host_registration(roots())));
  std::ofstream(dir_.path() / folder / "host-beside") << "";
  EXPECT_TRUE(std::holds_alternative<Registered>(check_host_registration(roots())));
}

// The first three rows come in a fixed order; then there is one row for each browser seen, or a
// single failing row when there is none. A browser without a name is called "Your browser", and an
// unknown version is left out.
TEST(IntegrationCheck, TheLinesTellWhatFailsAndWhereToMendIt) {
  using Tag = std::optional<std::string>;
  struct Case {
    const char* name;
    IntegrationFacts facts;
    std::vector<StatusRow> rows;
  } cases[] = {
      {"all is well",
       {.advanced_integration = true,
        .portable = false,
        .registration = Registered{},
        .seen = {{"Chromium", "2.1"}, {"", ""}}},
       {{"Advanced browser integration is on", {}, true},
        {"This is the installed copy, not a portable one", {}, true},
        {"The browsers can find Kestrun Download Manager", {}, true},
        {"Chromium: the extension 2.1 connected", {}, true},
        {"Your browser: the extension connected", {}, true}}},
      {"nothing set up",
       {.advanced_integration = false, .portable = true, .registration = NotRegistered{}, .seen = {}},
       {{"Advanced browser integration is on", Tag("options"), false},
        {"This is the installed copy, not a portable one", Tag("not-installed"), false},
        {"The browsers can find Kestrun Download Manager", Tag("not-installed"), false},
        {"No browser's extension has connected yet", {}, false}}},
      {"the host program gone",
       {.advanced_integration = true, .portable = false, .registration = Missing{"/gone"}, .seen = {}},
       {{"Advanced browser integration is on", {}, true},
        {"This is the installed copy, not a portable one", {}, true},
        {"The helper program the browsers start is missing", Tag("not-installed"), false},
        {"No browser's extension has connected yet", {}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<StatusRow> rows = browser_integration_section(c.facts);
    EXPECT_EQ(rows, c.rows);
    // Null when no row can be mended. The row about extensions that have not connected fails
    // without a tag, so it is never the one chosen.
    const StatusRow* mend = first_to_mend(rows);
    // The expected row is worked out from the table: the first that fails and has a tag. With
    // nothing set up that is the row tagged "options", though two more tagged rows fail after it.
    const auto wanted = std::ranges::find_if(c.rows, [](const StatusRow& row) { return !row.ok && row.tag; });
    // Texts are compared, not pointers, because the two rows live in different lists.
    EXPECT_EQ(mend ? std::optional(mend->text) : std::nullopt,
              wanted != c.rows.end() ? std::optional(wanted->text) : std::nullopt);
  }
}

} // namespace
} // namespace tov::extension
