// Helper installs from a release feed served by nginx on 127.0.0.1, its
// checksum lists signed by a key GnuPG made for the test.

#include "tools/install.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "base/url.hpp"
#include "engine/download/download.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/state.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "tools/client_config.hpp"
#include "tools/gpg_signer.hpp"
#include "tools/helpers.hpp"
#include "tools/release_sources.hpp"

namespace tov::tools {
namespace {
namespace fs = std::filesystem;
using tov::test::read_file;
using tov::test::write_file;

// Runs whole helper installs against a local nginx, and checks the small parsers they rest on
// directly. A test describes a release, publish() writes its program, checksum list, signature and
// feed under the server's root, and run() installs from it on the fixture's runtime. Refusals are
// told apart by their message or kind, and the tools folder is then compared with what the last
// good install left. The order matters within a test: later releases are judged against the
// version already installed.
std::string hex_sha(const std::string& bytes) {
  return ascii::encode_hex(sha256_bytes(bytes));
}

// What one published release is made of; each field can be spoiled.
struct Publish {
  // Used three times over: as the feed's tag_name, as the folder the files are served from and,
  // unless list_tag differs, as the release the list names.
  std::string tag;
  std::string program;                         // the bytes served as the program
  std::optional<std::string> listed_program{}; // the bytes the list's checksum is of (default: program)
  // Has no effect with real_format, whose list carries no release.
  std::optional<std::string> list_tag{};       // the release the list names (default: tag)
  bool signed_by_impostor = false;
  bool with_signature = true;   // the release names a signature
  bool signature_served = true; // and the server has it
  // Read for yt-dlp alone; publish() lists gallery-dl under its real asset name.
  std::string listed_as = "yt-dlp_linux";
  // The list as the publishers write theirs: hashes and file names only,
  // no line that names the release.
  bool real_format = false;
};

// A program that answers its version argument as the helper would.
std::string program_telling(const std::string& line) {
  // The script ignores its arguments and prints the line on every call. The line goes between
  // single quotes as it is, so it must not hold one itself.
  return fmt::format("#!/bin/sh\necho '{}'\n", line);
}

// The GnuPG home and its two keys are shared by the suite, while each test gets its own folder,
// server, runtime and engine. Tests therefore start with no helper installed and no feed
// published.
class HelperInstall : public ::testing::Test {
protected:
  // Both keys are real, but SetUp exports just the signer's as the release key. A list signed by
  // the impostor is thus well formed and fails because of who signed it.
  static void SetUpTestSuite() {
    gpg_ = std::make_unique<test::GpgHome>();
    signer_ = gpg_->make_key("Release Signer <release@example.com>", "ed25519");
    impostor_ = gpg_->make_key("Impostor <impostor@example.com>", "ed25519");
  }
  static void TearDownTestSuite() { gpg_.reset(); }

  void SetUp() override {
#ifndef TOV_TOOLS_FAKES
    // Skipping returns from SetUp here, before the server, the runtime and the engine exist.
    // GoogleTest still calls TearDown, which has to cope with them being empty.
    GTEST_SKIP() << "built without TOV_TOOLS_FAKES: the release feeds cannot be pointed at a local server";
#endif
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    write_file(dir_ / "release-key.asc", gpg_->public_key(signer_));
    fake_key_.emplace("TOV_TOOLS_FAKE_KEY", (dir_ / "release-key.asc").string());
    // Comes after the server's start, because base() needs the port nginx listens on. Both
    // variables must be set before a test asks for a release source.
    fake_base_.emplace("TOV_TOOLS_FAKE_BASE", base());
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
  }
  // Takes things down in reverse: the engine was created on the runtime, so it is let go before
  // the runtime stops. The runtime is null when SetUp skipped or failed early, hence the test. The
  // guards go last, once no install can still be running.
  void TearDown() override {
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    fake_key_.reset();
    fake_base_.reset();
  }

  // Ends in a slash, so callers append paths without a leading one.
  std::string base() const {
    return fmt::format("http://127.0.0.1:{}/", nginx_.port());
  }
  fs::path www() const {
    return nginx_.root();
  }

  std::string sign(const std::string& list, bool impostor) const {
    return gpg_->sign(impostor ? impostor_ : signer_, list, false);
  }

  // Writes yt-dlp's latest-release feed and the release's files.
  void publish_ytdlp(const Publish& p) {
    publish(Helper::ytdlp, p);
  }

  // The latest-release feed of yt-dlp or gallery-dl and the release's files.
  void publish(Helper helper, const Publish& p) {
    // The asset names and the feed's address come from the same source the installer uses, so the
    // files lie where it will look for them.
    const ReleaseSource source = release_source(helper);
    const std::string program = source.program_asset;
    const std::string listed = helper == Helper::ytdlp ? p.listed_as : program;
    const fs::path files = www() / "dl" / folder_name(helper) / p.tag;
    fs::create_directories(files);
    write_file(files / program, p.program);
    // Lets the list and the served bytes disagree. The truncated case serves 200,000 bytes while
    // this digest covers the full 300,000.
    const std::string digest = hex_sha(p.listed_program.value_or(p.program));
    // The real format puts the helper between two decoy lines with made-up hashes and names no
    // release. The other format adds a source archive such as yt-dlp-2024.07.25.tar.gz, and that
    // file name is what ties the list to its release.
    const std::string list =
        p.real_format ? fmt::format("{0}  {1}.tar.gz\n{2}  {3}\n{0}  {1}.exe\n", std::string(64, '1'),
                                    folder_name(helper), digest, listed)
                      : fmt::format("{}  {}\n{}  {}-{}.tar.gz\n", digest, listed, std::string(64, '0'),
                                    folder_name(helper), p.list_tag.value_or(p.tag));
    write_file(files / source.list_asset, list);
    // Several cases publish the same tag again into the same folder. Without this, the case whose
    // signature is not served would find the one an earlier case wrote.
    fs::remove(files / source.signature_asset);
    if (p.signature_served)
      write_file(files / source.signature_asset, sign(list, p.signed_by_impostor));
    const std::string at = fmt::format("{}dl/{}/{}/", base(), folder_name(helper), p.tag);
    // The array is left open so that the signature's entry can be appended; the closing bracket
    // comes with the feed's text below. Doubled braces are fmt's way to write a plain one.
    std::string assets = fmt::format(R"([{{"name": "{1}", "browser_download_url": "{0}{1}"}},
        {{"name": "{2}", "browser_download_url": "{0}{2}"}})",
                                     at, program, source.list_asset);
    if (p.with_signature)
      assets +=
          fmt::format(R"(, {{"name": "{1}", "browser_download_url": "{0}{1}"}})", at, source.signature_asset);
    // The leading slash has to go: joining a filesystem path with an absolute one would drop the
    // server's root and write to the absolute path instead.
    const fs::path feed = www() / url::Url::parse(source.feed).value().path().substr(1);
    fs::create_directories(feed.parent_path());
    write_file(feed, fmt::format(R"({{"tag_name": "{}", "assets": {}]}})", p.tag, assets));
  }

  // Two results are folded into one. The outer one tells whether the task ended, the inner one how
  // the install went; a task that did not end fails the test and comes back as a download error,
  // so callers have a single thing to look at.
  std::expected<Installed, InstallError> run(Helper helper) {
    auto settings = download::with_context(engine_client_config(), engine_);
    // A refused request is answered at once instead of being tried again.
    settings.retries = 0;
    auto done = runtime_->block_on(install_helper(helper, tools_, settings));
    EXPECT_TRUE(done);
    return done ? *done : std::unexpected(InstallError::download("the task did not end"));
  }

  // Nothing but the installer's own files and the version folders.
  std::vector<std::string> helper_files(Helper helper) const {
    // Sorted, because a directory is listed in no particular order and the callers compare the
    // whole list. The helper's folder must exist, or the iterator throws.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tools_ / folder_name(helper)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static inline std::unique_ptr<test::GpgHome> gpg_;
  static inline std::string signer_, impostor_;
  // Declared ahead of the tools path and the server, whose initialisers use it, and therefore
  // destroyed after them.
  tov::test::TempDir dir_;
  fs::path tools_ = dir_ / "data" / "tools";
  // The log records each request's address and Range header, by which the resume test recognises a
  // partial request. Addresses under /slow/ serve the same files at about 500 kB a second, slow
  // enough to stop a download midway.
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    log_format ranges '$request_uri $http_range';
    server {
      listen 127.0.0.1:{port};
      root {root};
      access_log {root}/../logs/ranges.log ranges;
      location /slow/ { alias {root}/; limit_rate 500k; }
    })"};
  // The release feeds pointed at the fixture's server for the test.
  std::optional<tov::test::EnvGuard> fake_key_;
  std::optional<tov::test::EnvGuard> fake_base_;
  // The engine is declared after the runtime it was created on, so even without TearDown it would
  // be destroyed first.
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

// Installs one good release, then offers seven spoiled ones under a newer tag, and at last that
// newer tag unspoiled. The final step shows that the refusals left nothing behind that blocks a
// later install.
TEST_F(HelperInstall, GoodReleaseInstallsAndSpoiledOnesAreRefusedLeavingItInPlace) {
  publish_ytdlp({.tag = "2024.07.25", .program = "#!/bin/sh\necho 2024.07.25\n"});
  auto first = run(Helper::ytdlp);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->version, "2024.07.25");
  EXPECT_EQ(first->exe, tools_ / "yt-dlp" / "2024.07.25" / "yt-dlp");
  EXPECT_EQ(read_file(first->exe), "#!/bin/sh\necho 2024.07.25\n");
  EXPECT_EQ(read_legacy_current(tools_), std::optional(*first));
  EXPECT_EQ(helper_files(Helper::ytdlp),
            (std::vector<std::string>{".install.lock", "2024.07.25", "current.json"}))
      << "the download file is gone";

  // Not something that could run. It still installs at the end, because a list that names its
  // release binds the version by itself and the program need not be asked.
  const std::string next = std::string(300'000, 'n');
  // The full sentence is compared, as it tells which check refused the release. The replayed list,
  // for example, passes both signature and hash and is caught by the version the program prints.
  struct Case {
    const char* label;
    Publish release;
    std::string sentence;
  } cases[] = {
      {"bad signature",
       {.tag = "2024.08.06", .program = next, .signed_by_impostor = true},
       "the release's checksum list is not signed by its publisher's key"},
      {"wrong checksum",
       {.tag = "2024.08.06", .program = next, .listed_program = next + "x"},
       "the downloaded program doesn't match its signed checksum"},
      {"replayed older list",
       {.tag = "2024.08.06", .program = "#!/bin/sh\necho 2024.07.25\n", .list_tag = "2024.07.25"},
       "the downloaded yt-dlp reports version 2024.07.25, not the release's 2024.08.06"},
      {"truncated download",
       {.tag = "2024.08.06", .program = next.substr(0, 200'000), .listed_program = next},
       "the downloaded program doesn't match its signed checksum"},
      {"no signature",
       {.tag = "2024.08.06", .program = next, .with_signature = false},
       "the release has no SHA2-256SUMS.sig"},
      {"signature not served",
       {.tag = "2024.08.06", .program = next, .signature_served = false},
       "network: the server answered 404 Not Found"},
      {"program not listed",
       {.tag = "2024.08.06", .program = next, .listed_as = "yt-dlp_linux_aarch64"},
       "the release has no checksum for yt-dlp_linux"},
  };
  for (const Case& c : cases) {
    // Overwrites the previous case's feed and files, so the order of the cases does not matter to
    // the outcome.
    publish_ytdlp(c.release);
    auto refused = run(Helper::ytdlp);
    ASSERT_FALSE(refused) << c.label;
    EXPECT_EQ(refused.error().message(), c.sentence) << c.label;
    EXPECT_EQ(read_legacy_current(tools_), std::optional(*first))
        << c.label << ": the installed helper is untouched";
    EXPECT_EQ(read_file(first->exe), "#!/bin/sh\necho 2024.07.25\n") << c.label;
    EXPECT_EQ(helper_files(Helper::ytdlp),
              (std::vector<std::string>{".install.lock", "2024.07.25", "current.json"}))
        << c.label << ": nothing of the refused download stays";
  }

  // With every field but the tag and program at its default, the same tag that was refused seven
  // times now goes through.
  publish_ytdlp({.tag = "2024.08.06", .program = next});
  auto second = run(Helper::ytdlp);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->version, "2024.08.06");
  EXPECT_EQ(read_file(second->exe), next);
  EXPECT_TRUE(fs::exists(first->exe)) << "the previous version stays";
}

// The publishers' own lists name no release: the program, once it matches
// the signed hash, must tell the release's version before it is kept.
TEST_F(HelperInstall, ListsWithoutTheReleaseAreBoundByTheVersionTheProgramTells) {
  // The list names no release here, so the program has to be run for its version and must be a
  // script that answers.
  publish_ytdlp({.tag = "2024.07.25", .program = program_telling("2024.07.25"), .real_format = true});
  auto first = run(Helper::ytdlp);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->version, "2024.07.25");
  EXPECT_EQ(read_file(first->exe), program_telling("2024.07.25"));
  const std::vector<std::string> kept{".install.lock", "2024.07.25", "current.json"};
  EXPECT_EQ(helper_files(Helper::ytdlp), kept);

  // The told version is held against the installed one first: 2024.07.01 lies below 2024.07.25 and
  // is called a downgrade. An equal or later one that differs from the tag is reported as the
  // wrong version. A program that fails, cannot run or prints something not shaped like a version
  // counts as telling none.
  struct Case {
    const char* label;
    std::string program;
    std::string sentence;
  } cases[] = {
      {"another version", program_telling("2024.09.01"),
       "the downloaded yt-dlp reports version 2024.09.01, not the release's 2024.08.06"},
      {"a replayed older list and its program", program_telling("2024.07.01"),
       "yt-dlp 2024.07.01 is older than the installed 2024.07.25: a downgrade is refused"},
      {"the installed version again", program_telling("2024.07.25"),
       "the downloaded yt-dlp reports version 2024.07.25, not the release's 2024.08.06"},
      {"no answer", "#!/bin/sh\nexit 3\n", "the downloaded yt-dlp doesn't tell its version"},
      {"not a program", std::string(4096, 'x'), "the downloaded yt-dlp doesn't tell its version"},
      {"a version that is no version", program_telling("-rf /"),
       "the downloaded yt-dlp doesn't tell its version"},
  };
  for (const Case& c : cases) {
    publish_ytdlp({.tag = "2024.08.06", .program = c.program, .real_format = true});
    auto refused = run(Helper::ytdlp);
    ASSERT_FALSE(refused) << c.label;
    EXPECT_EQ(refused.error().message(), c.sentence) << c.label;
    EXPECT_EQ(read_legacy_current(tools_), std::optional(*first))
        << c.label << ": the installed helper is untouched";
    EXPECT_EQ(read_file(first->exe), program_telling("2024.07.25")) << c.label;
    EXPECT_EQ(helper_files(Helper::ytdlp), kept) << c.label << ": nothing of the refused download stays";
  }

  publish_ytdlp({.tag = "2024.08.06", .program = program_telling("2024.08.06"), .real_format = true});
  auto second = run(Helper::ytdlp);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->version, "2024.08.06");

  // gallery-dl's tag has a "v" its program does not print.
  publish(Helper::gallery_dl, {.tag = "v1.26.0", .program = program_telling("1.26.0"), .real_format = true});
  auto gallery = run(Helper::gallery_dl);
  ASSERT_TRUE(gallery) << gallery.error().message();
  EXPECT_EQ(gallery->version, "1.26.0");
  // The program's 1.25.3 fits neither the tag nor the installed 1.26.0; being older than the
  // installed one decides the message.
  publish(Helper::gallery_dl, {.tag = "v1.27.0", .program = program_telling("1.25.3"), .real_format = true});
  auto older = run(Helper::gallery_dl);
  ASSERT_FALSE(older);
  EXPECT_EQ(older.error().message(),
            "gallery-dl 1.25.3 is older than the installed 1.26.0: a downgrade is refused");
  // The local variable of the same name does not get in the way: before a double colon, C++ looks
  // up namespaces and types and passes over variables.
  EXPECT_EQ(gallery::read_current_record(tools_), std::optional(*gallery));
}

// Stops a slow download partway, then lets download_checked finish it at the same target. The
// outcome must be the whole file, its full size in the progress and a range request in the
// server's log.
TEST_F(HelperInstall, CheckedDownloadResumesWhatAStoppedAttemptLeft) {
  // A block number is written at every 4096th byte, so that a piece put back at the wrong offset
  // shows in the comparison. The number wraps at 256, which makes the pattern repeat after
  // 1,048,576 bytes.
  std::string body(3'000'000, 'r');
  for (std::size_t i = 0; i < body.size(); i += 4096)
    body[i] = static_cast<char>(i / 4096);
  write_file(www() / "big.bin", body);
  // At the slow location's rate the 3,000,000 bytes take about six seconds, so most of them are
  // still to come when 100,000 have arrived.
  const std::string address = base() + "slow/big.bin";
  const fs::path target = dir_ / "big.download";

  // A first attempt, stopped once bytes have arrived.
  auto settings = download::with_context(engine_client_config(), engine_);
  settings.connections = 1;
  auto job = download::start_to_file(engine_, url::Url::parse(address).value(), target, settings);
  ASSERT_TRUE(tov::test::wait_until([&] { return download::job_snapshot(*job.shared)->downloaded > 100'000; },
                                    std::chrono::seconds(60)));
  // The stop has to come before the wait, which would otherwise last until the file was complete.
  // The outer result then says that the job ended, the inner one that it did not succeed.
  job.cancel.stop();
  auto stopped = runtime_->block_on(download::wait_job(std::move(job)));
  ASSERT_TRUE(stopped);
  ASSERT_FALSE(*stopped);
  ASSERT_TRUE(fs::exists(state::state_path(target))) << "the stopped attempt left its resume state";

  auto progress = std::make_shared<DownloadProgress>();
  // The address and the target are those of the first attempt, which is how the resume state is
  // found. The hash covers the whole file, including the part the first attempt wrote.
  auto done = runtime_->block_on(download_checked(settings, address, target, sha256_bytes(body), progress));
  ASSERT_TRUE(done);
  ASSERT_TRUE(*done) << done->error().message();
  EXPECT_EQ(read_file(target), body);
  // The size is that of the whole file, not of the part still to fetch.
  EXPECT_EQ(progress->size.load(), body.size());
  EXPECT_NE(read_file(dir_ / "nginx" / "logs" / "ranges.log").find("/slow/big.bin bytes="), std::string::npos)
      << "the second attempt asked for the rest only";
}

// Takes away what the server offers step by step, so that an install which still succeeds cannot
// have used it.
TEST_F(HelperInstall, UpToDateCopyAndOwnProgramFetchNothing) {
  publish_ytdlp({.tag = "2025.01.15", .program = "program"});
  ASSERT_TRUE(run(Helper::ytdlp));
  // The same release written without leading zeros: not newer.
  publish_ytdlp({.tag = "2025.1.15", .program = "program"});
  // The feed remains but the program, list and signature are gone. Success now means that
  // 2025.1.15 was compared number by number with 2025.01.15, found equal, and nothing further was
  // fetched.
  fs::remove_all(www() / "dl");
  auto again = run(Helper::ytdlp);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->version, "2025.01.15");

  fs::remove_all(www() / "repos");
  write_file(dir_ / "own-yt-dlp", "#!/bin/sh\n");
  Programs programs;
  // Older than the installed 2025.01.15 on purpose: a program the user named is returned as it is,
  // whatever its version.
  programs.ytdlp = Installed{"2023.03.04", dir_ / "own-yt-dlp"};
  ASSERT_TRUE(write_programs_file(tools_, programs));
  auto own = run(Helper::ytdlp);
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(*own, *programs.ytdlp) << "no feed was there to ask";

  // The entry still stands in the programs file, but its program no longer exists, so the install
  // goes to the feed and gets an HTTP error.
  fs::remove(dir_ / "own-yt-dlp");
  auto gone = run(Helper::ytdlp);
  ASSERT_FALSE(gone) << "with its file gone the install runs, and the feed is gone too";
  EXPECT_EQ(gone.error().kind(), InstallErrorKind::http);
}

TEST_F(HelperInstall, TwoInstallsOfOneHelperRunOneAfterTheOther) {
  publish_ytdlp({.tag = "2024.07.25", .program = std::string(2'000'000, 'p')});
  auto settings = download::with_context(engine_client_config(), engine_);
  // Both tasks are started before either is joined, so they compete for the same helper folder and
  // its lock file.
  auto a = runtime_->spawn(install_ytdlp(tools_, settings));
  auto b = runtime_->spawn(install_ytdlp(tools_, settings));
  auto first = a.join();
  auto second = b.join();
  ASSERT_TRUE(first && *first) << (first && !*first ? first->error().message() : "");
  ASSERT_TRUE(second && *second) << (second && !*second ? second->error().message() : "");
  // Both callers get the same version and path, and the folder holds a single version with no
  // leftover download.
  EXPECT_EQ(**first, **second);
  EXPECT_EQ(helper_files(Helper::ytdlp),
            (std::vector<std::string>{".install.lock", "2024.07.25", "current.json"}));
}

// An FFmpeg build archive: bin/ffmpeg and bin/ffprobe beside other folders.
std::string make_build(const fs::path& work, const std::string& top, bool with_ffmpeg) {
  fs::create_directories(work / top / "bin");
  fs::create_directories(work / top / "doc");
  if (with_ffmpeg)
    write_file(work / top / "bin" / "ffmpeg", "#!/bin/sh\necho ffmpeg\n");
  write_file(work / top / "bin" / "ffprobe", "#!/bin/sh\necho ffprobe\n");
  write_file(work / top / "doc" / "README", "docs");
  // With -C the entries start at the top folder rather than at the work path, giving the archive a
  // single folder at its root like a build's. The function hands back the archive's bytes, which
  // tests both serve and hash.
  auto tar = tov::test::start_program(
      {"tar", "-C", work.string(), "-cJf", (work / (top + ".tar.xz")).string(), top});
  auto done = tar.wait_for(std::chrono::seconds(60));
  EXPECT_TRUE(done && done->code == 0);
  return read_file(work / (top + ".tar.xz"));
}

TEST_F(HelperInstall, FfmpegTakesTheNewestBranchOfTheNewestListedRelease) {
  const fs::path work = dir_ / "builds";
  const std::string name71 = "ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz";
  const std::string name61 = "ffmpeg-n6.1.2-3-gabc-linux64-lgpl-6.1.tar.xz";
  const std::string build71 = make_build(work, "b71", true);
  const std::string build61 = make_build(work, "b61", true);
  const std::string broken = make_build(work, "broken", false);

  // The builds' publisher signs nothing: a signature beside the list, even a
  // bad one, is not looked at.
  auto publish = [&](const std::string& served71, const std::string& digest71, bool impostor) {
    // The list below takes its hash from build71 itself, whatever the arguments say. The digest
    // argument goes into the feed alone, so list and feed can be made to disagree.
    const fs::path files = www() / "ff";
    fs::create_directories(files);
    write_file(files / name71, served71);
    write_file(files / name61, build61);
    // The comment line carries the release's day, which ties the list to the release. These builds
    // print no version banner, so they could not be bound that way.
    const std::string list = fmt::format("{}  {}\n{}  {}\n# builds of 2025-01-15\n", hex_sha(build71), name71,
                                         hex_sha(build61), name61);
    write_file(files / "checksums.sha256", list);
    write_file(files / "checksums.sha256.sig", sign(list, impostor));
    const std::string at = base() + "ff/";
    fs::create_directories(www() / "repos/BtbN/FFmpeg-Builds");
    // Three releases, of which the middle one must win. The one of the 10th has no assets, and the
    // one of the 16th, though newer, names no checksum list.
    write_file(www() / "repos/BtbN/FFmpeg-Builds/releases", fmt::format(R"([
      {{"published_at": "2025-01-10T00:00:00Z", "assets": []}},
      {{"published_at": "2025-01-15T12:00:00Z", "assets": [
        {{"name": "{1}", "browser_download_url": "{0}{1}", "digest": "sha256:{2}"}},
        {{"name": "{3}", "browser_download_url": "{0}{3}"}},
        {{"name": "checksums.sha256", "browser_download_url": "{0}checksums.sha256"}},
        {{"name": "checksums.sha256.sig", "browser_download_url": "{0}checksums.sha256.sig"}}]}},
      {{"published_at": "2025-01-16T00:00:00Z", "assets": [
        {{"name": "{1}", "browser_download_url": "{0}{1}"}}]}}])",
                                                                        at, name71, digest71, name61));
  };
  // nginx answers "releases?per_page=5" from the file "releases".
  publish(build71, std::string(64, 'e'), false);
  // The served bytes match the list, yet the feed's own digest, 64 times the letter e, does not
  // match them. One disagreement is enough to refuse.
  auto refused = run(Helper::ffmpeg);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), InstallErrorKind::bad_checksum) << "the feed's digest disagrees";

  publish(build71, hex_sha(build71), true);
  auto installed = run(Helper::ffmpeg);
  ASSERT_TRUE(installed) << installed.error().message();
  // Put together from the branch at the end of the asset's name, 7.1, and the day the release was
  // published, 20250115.
  EXPECT_EQ(installed->version, "7.1.20250115");
  const fs::path folder = tools_ / "ffmpeg" / "7.1.20250115";
  EXPECT_EQ(installed->exe, folder / "ffmpeg");
  EXPECT_EQ(read_file(folder / "ffprobe"), "#!/bin/sh\necho ffprobe\n");
  EXPECT_FALSE(fs::exists(folder / "README")) << "only the bin folder's files";
  EXPECT_EQ(ffmpeg::read_current_record(tools_), std::optional(*installed));
  EXPECT_EQ(::access(installed->exe.c_str(), X_OK), 0);

  (void)broken;
}

// FFmpeg builds' list names neither a tag nor a day: the build's banner
// must tell the release's day (or the day before, when it was built).
TEST_F(HelperInstall, FfmpegBuildsWithoutADayInTheirListAreBoundByTheirBanner) {
  const fs::path work = dir_ / "builds";
  const std::string name = "ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz";
  // Numbers the builds b0, b1 and so on, giving each its own archive and download address.
  int made = 0;
  auto publish_build = [&](const std::string& published, const std::string& banner) {
    const std::string top = fmt::format("b{}", made++);
    fs::create_directories(work / top / "bin");
    // An empty banner: a program that answers nothing.
    write_file(work / top / "bin" / "ffmpeg",
               banner.empty()
                   ? std::string("#!/bin/sh\nexit 1\n")
                   : fmt::format(
                         "#!/bin/sh\necho 'ffmpeg version {} Copyright (c) 2000-2025 the FFmpeg developers'\n"
                         "echo 'built with gcc 14'\n",
                         banner));
    ::chmod((work / top / "bin" / "ffmpeg").c_str(), 0755);
    auto tar = tov::test::start_program(
        {"tar", "-C", work.string(), "-cJf", (work / (top + ".tar.xz")).string(), top});
    auto done = tar.wait_for(std::chrono::seconds(60));
    // A fatal assertion leaves just this lambda, not the test that calls it, and needs it to
    // return void.
    ASSERT_TRUE(done && done->code == 0);
    const std::string build = read_file(work / (top + ".tar.xz"));
    const fs::path files = www() / "ff" / top;
    fs::create_directories(files);
    write_file(files / name, build);
    // The second entry is a build of the master branch, which has no version to offer. Neither
    // line holds a day.
    const std::string list = fmt::format("{}  {}\n{}  ffmpeg-master-latest-linux64-lgpl.tar.xz\n",
                                         hex_sha(build), name, std::string(64, '2'));
    write_file(files / "checksums.sha256", list);
    const std::string at = base() + "ff/" + top + "/";
    fs::create_directories(www() / "repos/BtbN/FFmpeg-Builds");
    write_file(www() / "repos/BtbN/FFmpeg-Builds/releases", fmt::format(R"([
      {{"published_at": "{0}", "assets": [
        {{"name": "{2}", "browser_download_url": "{1}{2}"}},
        {{"name": "checksums.sha256", "browser_download_url": "{1}checksums.sha256"}}]}}])",
                                                                        published, at, name));
  };
  // Built late on the 14th, published early on the 15th.
  publish_build("2025-01-15T00:20:00Z", "n7.1.1-22-g0f1fe3d153-20250114");
  // The banner's 20250114 is the day before publication and is accepted, but the version is made
  // from the published day, 20250115.
  auto installed = run(Helper::ffmpeg);
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(installed->version, "7.1.20250115");
  const std::vector<std::string> kept{".install.lock", "7.1.20250115", "current.json"};
  EXPECT_EQ(helper_files(Helper::ffmpeg), kept);

  // Against the installed 7.1.20250115, the day 20250101 is a downgrade. For a release of 20250301
  // the banner may say that day or 20250228, so 20250227 is one day too early. A banner without a
  // day cannot match, and an empty one stands for a program that exits with an error.
  struct Case {
    const char* published;
    const char* banner;
    const char* sentence;
  } cases[] = {
      {"2025-03-01T10:00:00Z", "n7.1-20250101",
       "ffmpeg 7.1.20250101 is older than the installed 7.1.20250115: a downgrade is refused"},
      {"2025-03-01T10:00:00Z", "n7.1-20250227",
       "the downloaded ffmpeg reports version n7.1-20250227, not the release's 7.1.20250301"},
      {"2025-03-01T10:00:00Z", "n7.1-latest",
       "the downloaded ffmpeg reports version n7.1-latest, not the "
       "release's 7.1.20250301"},
      {"2025-03-01T10:00:00Z", "", "the downloaded ffmpeg doesn't tell its version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banner);
    publish_build(c.published, c.banner);
    auto refused = run(Helper::ffmpeg);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), c.sentence);
    EXPECT_EQ(ffmpeg::read_current_record(tools_), std::optional(*installed))
        << "the installed helper is untouched";
    EXPECT_EQ(helper_files(Helper::ffmpeg), kept) << "the refused build's folder is gone";
  }
  // The day before the first of March is the last of February.
  publish_build("2025-03-01T00:10:00Z", "n7.1-20250228");
  auto next = run(Helper::ffmpeg);
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(next->version, "7.1.20250301");
}

TEST(FfmpegBuilds, BannerDaysAndTheDayBefore) {
  // A day is eight digits standing as the last part, or as the whole version: 2025041 has seven
  // and gives none, nor does a distribution's 5.1.6-0+deb12u1.
  struct Case {
    const char* version;
    const char* day; // "" for none
  } days[] = {
      {"n7.1.1-22-g0f1fe3d153-20250412", "20250412"},
      {"n7.1-20250101", "20250101"},
      {"5.1.6-0+deb12u1", ""},
      {"n7.1-latest", ""},
      {"n7.1-2025041", ""},
      {"20250412", "20250412"},
  };
  for (const Case& c : days)
    EXPECT_EQ(ffmpeg::banner_day(c.version).value_or(""), c.day) << c.version;
  // Month and year ends follow the calendar: 2024 is a leap year, so its first of March gives
  // 20240229, while 2025 gives 20250228. A month 13 or seven digits give no day.
  struct Before {
    const char* day;
    const char* before;
  } befores[] = {
      {"20250115", "20250114"}, {"20250301", "20250228"}, {"20240301", "20240229"},
      {"20250101", "20241231"}, {"20251332", ""},         {"2025011", ""},
  };
  for (const Before& c : befores)
    EXPECT_EQ(ffmpeg::day_before(c.day).value_or(""), c.before) << c.day;
}

// Runs the offer's background job with a yt-dlp feed but none for ffmpeg, so it succeeds once and
// then fails.
TEST_F(HelperInstall, OfferInstallsWhatIsMissingAndStopsAtTheFirstFailure) {
  publish_ytdlp({.tag = "2024.07.25", .program = "yt-dlp body"});
  // Debian's own yt-dlp and ffmpeg would count as installed.
  const tov::test::EnvGuard no_system_programs("PATH", (dir_ / "empty-path").string());
  helpers::HelpersOffer offer{tools_, std::nullopt};
  // Atomic, since the callback may run on one of the runtime's threads while the test polls the
  // count.
  std::atomic<int> woken{0};
  auto settings = download::with_context(engine_client_config(), engine_);
  helpers::start_job(
      offer, *runtime_, [&] { ++woken; }, settings);
  ASSERT_TRUE(offer.job);
  auto status = offer.job->status;
  ASSERT_TRUE(tov::test::wait_until([&] { return woken.load() == 1; }, std::chrono::seconds(60)));
  // The status is shared with the job, so it is read under its mutex even though the wake-up has
  // come.
  std::lock_guard lock(status->mutex);
  EXPECT_TRUE(status->status.finished);
  EXPECT_FALSE(status->status.current);
  EXPECT_EQ(status->status.done,
            (std::vector<std::pair<std::string, std::string>>{{"yt-dlp", "2024.07.25"}}));
  ASSERT_TRUE(status->status.error);
  EXPECT_EQ(status->status.error->first, "ffmpeg") << "no ffmpeg feed is served";
  EXPECT_EQ(helpers::missing_helpers(tools_), (std::vector<std::string>{"ffmpeg"}))
      << "a retry repeats only ffmpeg";
  const auto view = helpers::status_view(status->status, *offer.job->counters);
  EXPECT_TRUE(view.text.starts_with("ffmpeg could not be downloaded: network: ")) << view.text;
  // One of the two helpers is done, and the failed one adds nothing to the meter.
  EXPECT_DOUBLE_EQ(view.fraction, 0.5);
}

TEST_F(HelperInstall, GalleryWindowInstallAnswersThroughItsSlot) {
  auto slot = std::make_shared<InstallSlot>();
  std::atomic<int> woken{0};
  auto settings = download::with_context(engine_client_config(), engine_);
  // The task itself ends normally even when the install fails; the failure is found in the slot.
  // Hence the three steps below: the task ended, an answer is there, and that answer is an error.
  auto done = runtime_->block_on(install_gallery_dl_task(tools_, settings, slot, [&] { ++woken; }));
  ASSERT_TRUE(done);
  EXPECT_EQ(woken.load(), 1);
  std::lock_guard lock(slot->mutex);
  ASSERT_TRUE(slot->answer);
  ASSERT_FALSE(*slot->answer);
  EXPECT_EQ(slot->answer->error().kind(), InstallErrorKind::http) << "no gallery-dl feed is served";
}

TEST(FfmpegBuilds, NamesBranchesAndLabels) {
  // The branch is the number at the end, and it has to agree with the one after the n: 6.1.2 with
  // an ending of 7.1 gives none. Shared, GPL, master and Windows builds are passed over, as is a
  // commit part like gxyz, which is not hexadecimal.
  struct Case {
    const char* name;
    const char* branch;
  } cases[] = {
      {"ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz", "7.1"},
      {"ffmpeg-n7.1.1-22-g0f1fe3d153-linux64-lgpl-7.1.tar.xz", "7.1"},
      {"ffmpeg-n7.1-latest-linux64-lgpl-shared-7.1.tar.xz", ""},
      {"ffmpeg-master-latest-linux64-lgpl.tar.xz", ""},
      {"ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz", ""},
      {"ffmpeg-n6.1.2-latest-linux64-lgpl-7.1.tar.xz", ""},
      {"ffmpeg-n7.1-latest-win64-lgpl-7.1.zip", ""},
      {"ffmpeg-n7.1-22-gxyz-linux64-lgpl-7.1.tar.xz", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ffmpeg::build_asset_version(c.name).value_or(""), c.branch) << c.name;

  std::vector<Asset> assets{{"ffmpeg-n6.1-latest-linux64-lgpl-6.1.tar.xz", "a"},
                            {"ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz", "b"},
                            {"ffmpeg-n7.1.1-2-g1-linux64-lgpl-7.1.tar.xz", "c"},
                            {"ffmpeg-n7.0-latest-linux64-lgpl-7.0.tar.xz", "d"}};
  // Both b and c are of branch 7.1, the highest here; the 7.0 build that follows them does not
  // displace c.
  EXPECT_EQ(ffmpeg::pick_build_asset(assets)->browser_download_url, "c") << "of equal branches the later";
  // Looks at the first ten characters, 2025-01-15, and keeps their digits.
  EXPECT_EQ(ffmpeg::digits_of("2025-01-15T12:00:00Z", 10), "20250115");
  // The name holds the first eight bytes of the hash as 16 hex digits, so downloads with different
  // hashes get different file names.
  EXPECT_EQ(download_file_name("yt-dlp", sha256_bytes("abc"), ".download"),
            "yt-dlp-ba7816bf8f01cfea.download");
}

// The release must not run on into further digits or version parts: a following .tar ends it,
// while 061, a leading 1 or a trailing .1 makes it another release. The tag's v is left off before
// the search, and an empty tag matches nothing.
TEST(SignedList, NamesItsReleaseAsAWordOfItsOwn) {
  EXPECT_TRUE(list_names_release("abc  yt-dlp-2024.08.06.tar.gz\n", "2024.08.06"));
  EXPECT_TRUE(list_names_release("# release 2024.08.06\n", "2024.08.06"));
  EXPECT_TRUE(list_names_release("abc  gallery-dl-1.26.0.tar.gz", "v1.26.0"));
  EXPECT_FALSE(list_names_release("abc  yt-dlp-2024.08.061.tar.gz", "2024.08.06"));
  EXPECT_FALSE(list_names_release("abc  yt-dlp-12024.08.06", "2024.08.06"));
  EXPECT_FALSE(list_names_release("abc  yt-dlp-2024.08.06.1", "2024.08.06"));
  EXPECT_FALSE(list_names_release("abc  yt-dlp", ""));
}

} // namespace
} // namespace tov::tools
