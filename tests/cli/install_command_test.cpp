// `install-ytdlp`, `install-gallery-dl` and `install-ffmpeg` as a user runs
// them: tolvane-cli against a release feed served by nginx on 127.0.0.1, the
// checksum lists signed by a key GnuPG made for the test.

#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "console.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"
#include "tools/gpg_signer.hpp"
#include "tools/release.hpp"

namespace tov::cli {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Serves a made-up release feed from nginx and points the console at it through the environment. A
// test calls publish() for each release it needs, then runs cli(); whatever was not published is
// answered with 404.
class ConsoleInstall : public ::testing::Test {
protected:
  // Runs once for the suite, so the tests share both keys. They must leave them unchanged.
  static void SetUpTestSuite() {
    gpg_ = std::make_unique<tools::test::GpgHome>();
    signer_ = gpg_->make_key("Release Signer <release@example.com>", "ed25519");
    impostor_ = gpg_->make_key("Impostor <impostor@example.com>", "ed25519");
  }
  static void TearDownTestSuite() { gpg_.reset(); }

  void SetUp() override {
#ifndef TOV_TOOLS_FAKES
    GTEST_SKIP() << "built without TOV_TOOLS_FAKES: the release feeds cannot be pointed at a local server";
#endif
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    // Only the signer's public key is handed to the console. The impostor's signature is a real
    // one, made with a key the console doesn't know.
    write_file(dir_ / "release-key.asc", gpg_->public_key(signer_));
  }

  std::string base() const {
    return fmt::format("http://127.0.0.1:{}/", nginx_.port());
  }
  fs::path data() const {
    return dir_ / "data";
  }

  // One release of a helper with a single program file.
  void publish(const std::string& feed_path, const std::string& tag, const std::string& asset,
               const std::string& list_name, const std::string& program, bool impostor = false) {
    // Writes the program, its checksum list, the list's signature and the feed entry that links to
    // all three. `feed_path` has no leading slash, as it is joined to nginx's root.
    const fs::path files = nginx_.root() / "dl" / tag;
    fs::create_directories(files);
    write_file(files / asset, program);
    // A line of the list is the SHA-256 in hex, two spaces and the file name; the second line
    // names the release.
    const std::string list =
        fmt::format("{}  {}\n# release {}\n", ascii::encode_hex(tools::sha256_bytes(program)), asset, tag);
    write_file(files / list_name, list);
    // The impostor signs the same correct list, so the signing key is the only thing wrong with
    // such a release.
    write_file(files / (list_name + ".sig"), gpg_->sign(impostor ? impostor_ : signer_, list, true));
    const std::string at = base() + "dl/" + tag + "/";
    fs::create_directories((nginx_.root() / feed_path).parent_path());
    // Doubled braces come out as single ones in the JSON, and the numbered fields let the address
    // and names repeat.
    write_file(nginx_.root() / feed_path, fmt::format(R"({{"tag_name": "{0}", "assets": [
                 {{"name": "{2}", "browser_download_url": "{1}{2}"}},
                 {{"name": "{3}", "browser_download_url": "{1}{3}"}},
                 {{"name": "{3}.sig", "browser_download_url": "{1}{3}.sig"}}]}})",
                                                      tag, at, asset, list_name));
  }

  // Each call starts a new console on the same data folder, so a later run sees what an earlier
  // one installed.
  Console cli(std::vector<std::string> args) const {
    return Console(std::move(args),
                   test::with_env({{"TOV_DATA_DIR", data().string()},
                                   {"TOV_TOOLS_FAKE_BASE", base()},
                                   {"TOV_TOOLS_FAKE_KEY", (dir_ / "release-key.asc").string()}}));
  }

  static inline std::unique_ptr<tools::test::GpgHome> gpg_;
  static inline std::string signer_, impostor_;
  // Declared before `nginx_`, which keeps its files inside this folder.
  test::TempDir dir_;
  test::Nginx nginx_{dir_.path() / "nginx", "server { listen 127.0.0.1:{port}; root {root}; }"};
};

TEST_F(ConsoleInstall, InstallsThenReportsTheCopyInEffect) {
  publish("repos/yt-dlp/yt-dlp/releases/latest", "2024.07.25", "yt-dlp_linux", "SHA2-256SUMS", "yt-dlp body");
  Console first = cli({"install-ytdlp"});
  ASSERT_EQ(first.wait(), 0) << first.err();
  // The folder is named after the release's tag, and the program loses the asset's "_linux".
  const fs::path exe = data() / "tools" / "yt-dlp" / "2024.07.25" / "yt-dlp";
  EXPECT_EQ(first.out(), fmt::format("yt-dlp 2024.07.25 verified and installed: {}\n", exe.string()));
  EXPECT_EQ(read_file(exe), "yt-dlp body");

  // Up to date: the same answer without a download (the file is gone).
  fs::remove_all(nginx_.root() / "dl");
  // Only the files are gone; the feed still answers, so the console can learn that 2024.07.25 is
  // the latest. A second download would end in a 404.
  Console again = cli({"--json", "install-ytdlp"});
  ASSERT_EQ(again.wait(), 0) << again.err();
  EXPECT_EQ(again.out(),
            fmt::format(R"({{"path":"{}","tool":"yt-dlp","version":"2024.07.25"}})", exe.string()) + "\n");

  // The tag's leading "v" is dropped: v1.26.0 is installed and reported as 1.26.0.
  publish("repos/mikf/gallery-dl/releases/latest", "v1.26.0", "gallery-dl.bin", "SHA256SUMS", "gallery body");
  Console gallery = cli({"--json", "install-gallery-dl"});
  ASSERT_EQ(gallery.wait(), 0) << gallery.err();
  const fs::path gallery_exe = data() / "tools" / "gallery-dl" / "1.26.0" / "gallery-dl";
  EXPECT_EQ(gallery.out(),
            fmt::format(R"({{"path":"{}","tool":"gallery-dl","version":"1.26.0"}})", gallery_exe.string()) +
                "\n");
}

// No release is published here, so the console can only succeed by taking the entry in
// programs.json.
TEST_F(ConsoleInstall, TheUsersOwnProgramIsNamedAndNothingFetched) {
  const fs::path own = dir_ / "my-ffmpeg";
  write_file(own, "#!/bin/sh\n");
  fs::create_directories(data() / "tools");
  write_file(data() / "tools" / "programs.json",
             fmt::format(R"({{"ffmpeg": {{"version": "5.1.4", "exe": "{}"}}}})", own.string()));
  Console installed = cli({"install-ffmpeg"});
  ASSERT_EQ(installed.wait(), 0) << installed.err();
  // The version is the one written in programs.json: the script itself prints nothing.
  EXPECT_EQ(installed.out(), fmt::format("ffmpeg 5.1.4 verified and installed: {}\n", own.string()));
}

TEST_F(ConsoleInstall, RefusalsEndWithTheirSentenceAndExitCodeOne) {
  publish("repos/yt-dlp/yt-dlp/releases/latest", "2024.07.25", "yt-dlp_linux", "SHA2-256SUMS", "body", true);
  Console refused = cli({"install-ytdlp"});
  EXPECT_EQ(refused.wait(), 1);
  EXPECT_EQ(refused.err(), "Error: the release's checksum list is not signed by its publisher's key\n");
  EXPECT_EQ(refused.out(), "");
  // A refused release must not be recorded as the copy in effect.
  EXPECT_FALSE(fs::exists(data() / "tools" / "yt-dlp" / "current.json"));

  // Nothing was published for ffmpeg, so its feed is a 404. With --json the error goes to the
  // standard output, unlike the plain sentence above.
  Console no_feed = cli({"--json", "install-ffmpeg"});
  EXPECT_EQ(no_feed.wait(), 1);
  EXPECT_TRUE(no_feed.out().starts_with(R"({"error":"network: the server answered 404)")) << no_feed.out();
}

} // namespace
} // namespace tov::cli
