// An extension of one's own, allowed with --register --extension-id, as a
// real browser uses it: headless Chromium loads an unpacked extension whose
// fixed key gives it a known id, and the extension's service worker talks
// to the host over native messaging.
#include <csignal>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host_process.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tov::nmhost::test::k_host;

// The public key of the extension below; Chromium derives its id from it
// (the first 128 bits of its SHA-256, each hex digit as a letter "a" to "p").
constexpr std::string_view k_key =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA6Wc54BGFJu2gq0w+"
    "AyUmdAcWRlRuL6AVF2melxwtTDMi9DhNIji05G5yzsxSL/+wt8nft+huus/Ai8rnEtIjPK9cXyoQShhNCZ0OOLkqotq99W/"
    "AXzGefiHdDYevmS3x5vRFS7O5pdmwlmNuDtWR964rviYbAKVraMgsI4d8Ab4AjFPeuD7kPJ53ivnY2/54LjfRt/"
    "8nKQytOiLtw6bUMWZnu5yKBOmiuU1dK3ZwhOxAgLEU/"
    "a88tvIq7n5abcgTAMDIlR6frwBVLul0beIgvp5MSAGGUORTHx9gDHupmen5u32HSRc6vYpyO1ViEPBwTvinbmoPTVECmjQVPD/"
    "sAQIDAQAB";
constexpr std::string_view k_id = "ijgkjodiebaddpidhoejkpoohfklpkin";

class OwnExtension : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(extension_);
    std::ofstream(extension_ / "manifest.json")
        << R"({"manifest_version":3,"name":"Own build","version":"1.0","key":")" << k_key
        << R"(","permissions":["nativeMessaging"],"background":{"service_worker":"worker.js"}})";
    std::ofstream(extension_ / "worker.js")
        << "chrome.runtime.sendNativeMessage('com.tolvane.host',\n"
           "    {hello: true, userAgent: navigator.userAgent, v: '7.7'}, () => {});\n";
    // The browser is "installed": its profile folder exists.
    fs::create_directories(profile_);
  }
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"HOME", home_.path().string()},
            {"XDG_CONFIG_HOME", (home_ / ".config").string()},
            {"TOV_DATA_DIR", (home_ / "data").string()}};
  }
  tov::test::ProgramRun run_host(std::vector<std::string> args) const {
    args.insert(args.begin(), k_host.string());
    return tov::test::run_program(args, tov::test::with_env(env()));
  }
  // Starts the browser with the extension; true when the host recorded the
  // extension's message within the time a start takes.
  bool extension_reached_the_host() const {
    std::vector<std::string> argv = {"/usr/bin/chromium",
                                     "--headless=new",
                                     "--user-data-dir=" + profile_.string(),
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-gpu",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--load-extension=" + extension_.string(),
                                     "--disable-extensions-except=" + extension_.string()};
    // Chromium refuses to run its sandbox as root.
    if (::geteuid() == 0)
      argv.push_back("--no-sandbox");
    argv.push_back("about:blank");
    tov::test::ProgramOptions options = tov::test::with_env(env());
    options.own_process_group = true;
    auto browser = tov::test::start_program(argv, options);
    const fs::path seen = home_ / "data" / "extension-seen";
    const bool reached =
        tov::test::wait_until([&] { return tov::test::read_file(seen).find("\t7.7\n") != std::string::npos; },
                              std::chrono::seconds(15));
    browser.signal_group(SIGKILL);
    return reached;
  }

  tov::test::TempDir home_;
  const fs::path profile_ = home_ / ".config" / "chromium";
  const fs::path extension_ = home_ / "extension";
};

TEST_F(OwnExtension, AnAllowedIdReachesTheHost) {
  auto registered = run_host({"--register", "--extension-id", std::string(k_id)});
  ASSERT_EQ(registered.code, 0) << registered.err;
  EXPECT_NE(registered.out.find(std::string(k_id) + " (Chromium)"), std::string::npos) << registered.out;
  EXPECT_TRUE(extension_reached_the_host());
  EXPECT_EQ(tov::test::read_file(home_ / "data" / "extension-seen"), "Google Chrome\t7.7\n");
}

} // namespace
