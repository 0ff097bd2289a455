// Registration with the browsers in a temporary home: a manifest in the
// folder of each browser present (none elsewhere), in the form that browser
// reads, and all of them gone again after --unregister.
#include <fstream>

#include <gtest/gtest.h>

#include "host_process.hpp"
#include "nmhost/registration.hpp"
#include "support/temp_dir.hpp"

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using tov::nmhost::test::k_host;

class HostRegistration : public testing::Test {
protected:
  tov::test::ProgramRun run(const std::string& mode, std::vector<std::string> more = {}) {
    std::vector<std::string> argv{k_host.string(), mode};
    argv.insert(argv.end(), more.begin(), more.end());
    return tov::test::run_program(argv,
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
  // Vivaldi's folder is there already, with another program's host in it.
  fs::create_directories(home_ / chromium[2]);
  tov::test::write_file(home_ / chromium[2] / "org.other.host.json", "{}");

  for (int round = 0; round < 2; ++round) {
    auto registered = run("--register");
    ASSERT_EQ(registered.code, 0) << registered.err;
    EXPECT_EQ(
        registered.out,
        "registered com.tolvane.host for Chrome, Edge, Brave, Helium and the other Chromium browsers (" +
            manifest(chromium[0]).string() + ", " + manifest(chromium[1]).string() + ", " +
            manifest(chromium[2]).string() + "), and for Firefox, Zen and its other forks (" +
            manifest(firefox).string() + ")\n" +
            "allowed extensions: kfmgdbgljhlbkicghhmgpdkajkeocgpa, njdbgfohfnmdcnlfapgigobcjmhgacje "
            "(Chromium); "
            "browser-extension@tolvane.org (Firefox)\n");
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
  // The folders registering made go with their manifests; the browsers'
  // own folders stay, and so does a folder that was there before, with
  // what another program keeps in it.
  for (const std::string& made : {chromium[0], chromium[1], firefox})
    EXPECT_FALSE(fs::exists(home_ / made)) << made;
  for (const char* profile :
       {".config/google-chrome", ".config/BraveSoftware/Brave-Browser", ".config/vivaldi", ".mozilla"})
    EXPECT_TRUE(fs::is_directory(home_ / profile)) << profile;
  EXPECT_TRUE(fs::exists(home_ / chromium[2] / "org.other.host.json"));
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

constexpr std::string_view k_own_id = "abcdefghijklmnopabcdefghijklmnop";
constexpr std::string_view k_own_firefox_id = "{0b8a6e2c-1d3f-4a5b-9c7d-e6f5a4b3c2d1}";

TEST_F(HostRegistration, FurtherExtensionsAreAllowedAndKept) {
  fs::create_directories(home_ / ".config/chromium");
  fs::create_directories(home_ / ".mozilla");
  const fs::path chromium = manifest(".config/chromium/NativeMessagingHosts");
  const fs::path firefox = manifest(".mozilla/native-messaging-hosts");
  auto registered = run("--register", {"--extension-id", std::string(k_own_id), "--extension-id",
                                       std::string(k_own_firefox_id), "--extension-id", "mine@example.org"});
  ASSERT_EQ(registered.code, 0) << registered.err;
  EXPECT_TRUE(
      registered.out.ends_with("\nallowed extensions: kfmgdbgljhlbkicghhmgpdkajkeocgpa, "
                               "njdbgfohfnmdcnlfapgigobcjmhgacje, abcdefghijklmnopabcdefghijklmnop "
                               "(Chromium); browser-extension@tolvane.org, "
                               "{0b8a6e2c-1d3f-4a5b-9c7d-e6f5a4b3c2d1}, mine@example.org (Firefox)\n"))
      << registered.out;
  const json chromium_allowed = json::array({"chrome-extension://kfmgdbgljhlbkicghhmgpdkajkeocgpa/",
                                             "chrome-extension://njdbgfohfnmdcnlfapgigobcjmhgacje/",
                                             "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"});
  const json firefox_allowed =
      json::array({"browser-extension@tolvane.org", std::string(k_own_firefox_id), "mine@example.org"});
  // A later registration without them, as the program's own, keeps them.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(json::parse(tov::test::read_file(chromium))["allowed_origins"], chromium_allowed);
    EXPECT_EQ(json::parse(tov::test::read_file(firefox))["allowed_extensions"], firefox_allowed);
    ASSERT_EQ(run("--register").code, 0);
  }
  // Given again, an id is listed once.
  ASSERT_EQ(run("--register", {"--extension-id", std::string(k_own_id)}).code, 0);
  EXPECT_EQ(json::parse(tov::test::read_file(chromium))["allowed_origins"], chromium_allowed);

  // The host serves them, and still no stranger.
  const std::vector<std::pair<std::string, std::string>> env = {{"TOV_DATA_DIR", (home_ / "data").string()},
                                                                {"HOME", home_.path().string()}};
  const std::vector<std::vector<std::string>> served = {
      {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
      {firefox.string(), std::string(k_own_firefox_id)},
      {firefox.string(), "mine@example.org"},
  };
  for (const auto& args : served) {
    SCOPED_TRACE(args.back());
    tov::nmhost::test::HostProcess host(args, env);
    auto reply = host.ask({{"hello", true}});
    EXPECT_EQ(reply["ok"], true) << host.err();
    EXPECT_EQ(host.finish(), 0);
  }
  tov::nmhost::test::HostProcess stranger({"chrome-extension://pponmlkjihgfedcbapponmlkjihgfedcba/"}, env);
  EXPECT_FALSE(stranger.read_reply());
  EXPECT_EQ(stranger.finish(), 1);
}

TEST_F(HostRegistration, AnIdOfNeitherFormIsRefusedAndNothingIsWritten) {
  fs::create_directories(home_ / ".config/chromium");
  const std::string ids[] = {
      "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP", // upper case
      "abcdefghijklmnopabcdefghijklmno",  // 31 letters
      "abcdefghijklmnopabcdefghijklmnoq", // "q" is no id letter
      "mine@",
      "mi ne@example.org",
      "{0b8a6e2c-1d3f-4a5b-9c7d-e6f5a4b3c2d}",
      "chrome-extension://abcdefghijklmnopabcdefghijklmnop/",
      "",
  };
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    auto refused = run("--register", {"--extension-id", id});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.starts_with("tolvane-nmhost: --extension-id [\"")) << refused.err;
    EXPECT_NE(refused.err.find("not an extension id"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
  }
  auto missing = run("--register", {"--extension-id"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "tolvane-nmhost: --extension-id needs an extension id after it\n");
  EXPECT_FALSE(fs::exists(manifest(".config/chromium/NativeMessagingHosts")));
  EXPECT_FALSE(fs::exists(home_ / "data" / "extension-ids"));
}

TEST_F(HostRegistration, NoBrowserFolderRegistersNothingAndSaysSo) {
  auto registered = run("--register", {"--extension-id", std::string(k_own_id)});
  EXPECT_EQ(registered.code, 1);
  EXPECT_EQ(registered.out, "");
  EXPECT_TRUE(registered.err.starts_with("tolvane-nmhost: nothing registered: no browser's folder was found "
                                         "(looked for " +
                                         (home_ / ".config/google-chrome").string()))
      << registered.err;
  EXPECT_FALSE(fs::exists(home_ / ".config"));
  EXPECT_FALSE(fs::exists(home_ / "data" / "extension-ids")) << "a failed registration keeps nothing";
}

} // namespace
