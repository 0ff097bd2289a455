#pragma once
// A fake release feed of the program on a private nginx on 127.0.0.1: a
// latest-release answer, the release's files, its checksum list signed by
// a key GnuPG made for the test (or by an impostor's), each part spoilable.
// The program is pointed at it through TOV_UPDATE_FEED and
// TOV_TOOLS_FAKE_KEY (test builds only).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "tools/gpg_signer.hpp"
#include "tools/release.hpp"

namespace tov::app::test {

// A zip made by Python's zipfile; entries ending in "/" are folders, the
// others files with mode 0755; `filler` random bytes in "Tolvane/filler"
// make it big.
inline void make_zip(const std::filesystem::path& zip,
                     const std::vector<std::pair<std::string, std::string>>& entries,
                     std::size_t filler = 0) {
  std::string script = "import os, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
  if (filler)
    script += fmt::format("z.writestr('Tolvane/filler', os.urandom({}))\n", filler);
  for (const auto& [name, body] : entries) {
    script += fmt::format("i = zipfile.ZipInfo({:?})\ni.external_attr = 0o{}755 << 16\n", name,
                          name.ends_with('/') ? "40" : "100");
    script += fmt::format("z.writestr(i, {:?})\n", body);
  }
  script += "z.close()\n";
  auto python = tov::test::start_program({"python3", "-c", script, zip.string()});
  auto done = python.wait_for(std::chrono::seconds(60));
  ASSERT_TRUE(done && done->code == 0) << (done ? done->err : "python did not end");
}

// A stand-in program: a shell script that records its version and
// arguments in `record` and ends.
inline std::string stand_in(const std::string& version, const std::filesystem::path& record) {
  return fmt::format("#!/bin/sh\necho \"{} $*\" >> '{}'\n", version, record.string());
}

// One published release; every field can be spoiled.
struct Published {
  std::string tag = "v0.6.0";
  std::string asset = "Tolvane-0.6.0-linux-x64.zip";
  std::string archive;                         // the bytes served under `asset`
  std::optional<std::string> listed_archive{}; // what the list's digest is of (default: archive)
  std::optional<std::string> list_release{};   // the release the list is for (default: tag)
  std::optional<std::string> listed_asset{};   // the name the list gives (default: asset)
  bool by_impostor = false;
  bool slow = false; // the archive served at 200 KB/s
  std::string notes = "## Highlights\n- Faster **starts**\n- See [the guide](https://example.com/guide)\n";
};

class UpdateFeed {
public:
  UpdateFeed() {
    gpg_ = std::make_unique<tools::test::GpgHome>();
    signer_ = gpg_->make_key("Release Signer <release@example.com>", "ed25519");
    impostor_ = gpg_->make_key("Impostor <impostor@example.com>", "ed25519");
    tov::test::write_file(key_file(), gpg_->public_key(signer_));
  }

  // Starts the server once; later calls tell whether it runs.
  bool start() {
    if (!started_)
      started_ = nginx_.start();
    return started_;
  }
  std::string error_log() const { return nginx_.error_log(); }
  std::string base() const { return fmt::format("http://127.0.0.1:{}/", nginx_.port()); }
  std::string feed() const { return base() + "latest"; }
  std::filesystem::path key_file() const { return dir_ / "release-key.asc"; }
  std::filesystem::path www() const { return nginx_.root(); }

  // TOV_UPDATE_FEED and TOV_TOOLS_FAKE_KEY for a program started on it.
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"TOV_UPDATE_FEED", feed()}, {"TOV_TOOLS_FAKE_KEY", key_file().string()}};
  }

  // Serves the release: the feed answer, the archive, the list and its
  // signature.
  void publish(const Published& p) const {
    const std::string tag = p.list_release.value_or(p.tag);
    std::string_view release = tag;
    if (release.starts_with('v'))
      release.remove_prefix(1);
    const std::filesystem::path files = www() / "dl" / p.tag;
    std::filesystem::create_directories(files);
    tov::test::write_file(files / p.asset, p.archive);
    const std::string digest = ascii::encode_hex(tools::sha256_bytes(p.listed_archive.value_or(p.archive)));
    const std::string list = fmt::format("{}  {}\n{}  tolvane-{}.tar.gz\n", digest,
                                         p.listed_asset.value_or(p.asset), std::string(64, '0'), release);
    tov::test::write_file(files / "SHA256SUMS.txt", list);
    tov::test::write_file(files / "SHA256SUMS.txt.sig",
                          gpg_->sign(p.by_impostor ? impostor_ : signer_, list, true));
    const std::string at = fmt::format("{}{}dl/{}/", base(), p.slow ? "slow/" : "", p.tag);
    std::string assets;
    for (const std::string& name :
         {p.asset, std::string("SHA256SUMS.txt"), std::string("SHA256SUMS.txt.sig")})
      assets += fmt::format(R"({}{{"name": "{}", "browser_download_url": "{}{}"}})",
                            assets.empty() ? "" : ", ", name, at, name);
    write_feed(p, assets);
  }
  // The feed answers 404: no release at all.
  void unpublish() const { std::filesystem::remove(www() / "latest"); }

private:
  void write_feed(const Published& p, const std::string& assets) const {
    std::string notes;
    for (char c : p.notes)
      notes += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
    tov::test::write_file(www() / "latest",
                          fmt::format(R"({{"tag_name": "{}", "published_at": "2026-12-01T10:00:00Z",
  "body": "{}", "html_url": "{}release", "assets": [{}]}})",
                                      p.tag, notes, base(), assets));
  }

  tov::test::TempDir dir_;
  std::unique_ptr<tools::test::GpgHome> gpg_;
  std::string signer_, impostor_;
  bool started_ = false;
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /slow/ { alias {root}/; limit_rate 200k; }
    })"};
};

} // namespace tov::app::test
