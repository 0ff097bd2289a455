// Registration with the browsers in a temporary home: a manifest in the
// folder of each browser present (none elsewhere), in the form that browser
// reads, and all of them gone again after --unregister.
#include <fstream>

#include <gtest/gtest.h>

#include "host_process.hpp"
#include "nmhost/registration.hpp"

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using tov::nmhost::test::k_host;

class HostRegistration : public testing::Test {
protected:
  tov::test::ProgramRun run(const std::string& mode) {
    return tov::test::run_program({k_host.string(), mode},
                                  tov::test::with_env({{"HOME", home_.path().string()},
                                                       {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                                                       {"TOV_DATA_DIR", (home_ / "data").string()}}));
  }
  fs::path manifest(const std::string& folder) const { return home_ / folder / "com.tolvane.host.json"; }
  tov::test::TempDir home_;
};

TEST_F(HostRegistration, WritesAManifestForEveryBrowserPresentAndRemovesThemAll) {
  for (const char* profile :
       {".config/google-chrome", ".config/BraveSoftware/Brave-Browser", ".config/vivaldi", ".mozilla"})
    fs::create_directories(home_ / profile);
  const std::string chromium[] = {".config/google-chrome/NativeMessagingHosts",
                                  ".config/BraveSoftware/Brave-Browser/NativeMessagingHosts",
                                  ".config/vivaldi/NativeMessagingHosts"};
  const std::string firefox = ".mozilla/native-messaging-hosts";
  fs::path host = fs::canonical(k_host);

  for (int round = 0; round < 2; ++round) {
    auto registered = run("--register");
    ASSERT_EQ(registered.code, 0) << registered.err;
    EXPECT_EQ(
        registered.out,
        "registered com.tolvane.host for Chrome, Edge, Brave, Helium and the other Chromium browsers (" +
            manifest(chromium[0]).string() + ", " + manifest(chromium[1]).string() + ", " +
            manifest(chromium[2]).string() + "), and for Firefox, Zen and its other forks (" +
            manifest(firefox).string() + ")\n");
  }
  for (const auto& folder : chromium) {
    SCOPED_TRACE(folder);
    std::string text = tov::test::read_file(manifest(folder));
    EXPECT_EQ(text, "{\n"
                    "  \"allowed_origins\": [\n"
                    "    \"chrome-extension://kfmgdbgljhlbkicghhmgpdkajkeocgpa/\",\n"
                    "    \"chrome-extension://njdbgfohfnmdcnlfapgigobcjmhgacje/\"\n"
                    "  ],\n"
                    "  \"description\": \"Tolvane\",\n"
                    "  \"name\": \"com.tolvane.host\",\n"
                    "  \"path\": \"" +
                        host.string() +
                        "\",\n"
                        "  \"type\": \"stdio\"\n"
                        "}");
  }
  // What Firefox requires: its own key for the extension, the host's name
  // matching the file's, an absolute path to an executable file.
  auto ff = json::parse(tov::test::read_file(manifest(firefox)));
  EXPECT_EQ(ff["allowed_extensions"], json::array({"browser-extension@tolvane.org"}));
  EXPECT_FALSE(ff.contains("allowed_origins"));
  EXPECT_EQ(ff["name"], "com.tolvane.host");
  EXPECT_EQ(ff["type"], "stdio");
  fs::path path = ff["path"].get<std::string>();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(fs::equivalent(path, k_host));
  EXPECT_FALSE(fs::exists(home_ / ".config/chromium")) << "a browser that is absent gets nothing";
  EXPECT_FALSE(fs::exists(home_ / ".config/microsoft-edge"));

  auto removed = run("--unregister");
  EXPECT_EQ(removed.code, 0);
  EXPECT_EQ(removed.out, "unregistered com.tolvane.host\n");
  for (const auto& folder : chromium)
    EXPECT_FALSE(fs::exists(manifest(folder))) << folder;
  EXPECT_FALSE(fs::exists(manifest(firefox)));
  EXPECT_EQ(run("--unregister").code, 0) << "nothing left to remove is no failure";
}

TEST_F(HostRegistration, AllUsersWritesEverySystemFolder) {
  tov::test::TempDir system;
  fs::create_directories(system / "etc");
  fs::create_directories(system / "usr/lib");
  tov::nmhost::HostRoots roots{home_.path(), home_ / ".config", system.path()};
  auto registered = tov::nmhost::register_hosts(tov::nmhost::Scope::all_users, roots);
  ASSERT_TRUE(registered) << registered.error();
  for (const auto& folder : tov::nmhost::folders(tov::nmhost::Scope::all_users, roots)) {
    SCOPED_TRACE(folder.hosts.string());
    auto text = json::parse(tov::test::read_file(folder.hosts / "com.tolvane.host.json"));
    EXPECT_EQ(text.contains("allowed_extensions"), folder.form == tov::nmhost::ManifestForm::firefox);
    EXPECT_EQ(fs::status(folder.hosts / "com.tolvane.host.json").permissions() & fs::perms::others_read,
              fs::perms::others_read);
  }
  tov::nmhost::unregister_hosts(tov::nmhost::Scope::all_users, roots);
  for (const auto& folder : tov::nmhost::folders(tov::nmhost::Scope::all_users, roots))
    EXPECT_FALSE(fs::exists(folder.hosts / "com.tolvane.host.json"));
}

TEST_F(HostRegistration, APortableCopyRegistersNothing) {
  // A writable "data" folder beside the program makes it a portable copy.
  fs::create_directories(home_ / "portable/data");
  std::error_code ec;
  fs::create_hard_link(k_host, home_ / "portable/tolvane-nmhost", ec);
  if (ec)
    fs::copy_file(k_host, home_ / "portable/tolvane-nmhost");
  fs::create_directories(home_ / ".mozilla");
  auto run = tov::test::run_program({(home_ / "portable/tolvane-nmhost").string(), "--register"},
                                    tov::test::with_env({{"HOME", home_.path().string()}}));
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err,
            "tolvane-nmhost: portable mode: browser integration is not registered (nothing is written "
            "outside its folder); install Tolvane to use it\n");
  EXPECT_FALSE(fs::exists(manifest(".mozilla/native-messaging-hosts")));
}

} // namespace
