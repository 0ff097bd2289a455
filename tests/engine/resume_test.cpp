// Continuing stored downloads: the checks before the transfer on small
// fixture files (a state file that does not parse or names another target,
// a missing, short or linked part file, a target already complete with a
// right or wrong checksum, a claimed target, an FTP server that refuses connections), the
// pure rules behind them, and whole resumed jobs against a real nginx on
// 127.0.0.1 (the right SHA-256, a file changed on the server, a sign-in
// taken from the caller, a stop and a second resume) and the recording
// server (a file that grew or shrank between the first run and the resume).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "context_support.hpp"
#include "engine/core/disk.hpp"
#include "engine/core/verify.hpp"
#include "engine/download/download.hpp"
#include "engine/download/reserved_paths.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/resume_checks.hpp"
#include "engine/download/state.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/recording_server.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

url::Url resume_address(const std::string& text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}

std::string bytes_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// ---- the rules behind the checks ------------------------------------------

state::ResumeState state_of(std::uint64_t size, std::vector<state::SavedSegment> segments = {}) {
  return state::ResumeState{.url = resume_address("http://h.example/f.bin"),
                            .final_url = resume_address("http://h.example/f.bin"),
                            .dest = "/downloads/f.bin",
                            .size = size,
                            .validators = {},
                            .segments = std::move(segments),
                            .content_type = std::nullopt,
                            .checksum = std::nullopt};
}

TEST(ResumeChecks, SegmentsMustCoverTheFile) {
  using S = state::SavedSegment;
  struct Case {
    const char* name;
    std::vector<S> segments;
    std::uint64_t size;
    bool covers;
  };
  const Case cases[] = {
      {"contiguous", {{0, 100, 100}, {100, 150, 200}}, 200, true},
      {"gap", {{0, 100, 100}, {150, 150, 200}}, 200, false},
      {"cursor beyond end", {{0, 120, 100}, {100, 100, 200}}, 200, false},
      {"empty segment", {{0, 100, 100}, {100, 100, 100}, {100, 100, 200}}, 200, false},
      {"short of the size", {{0, 100, 100}, {100, 150, 190}}, 200, false},
      {"overlap", {{0, 100, 120}, {100, 150, 200}}, 200, false},
      {"no segments, empty file", {}, 0, true},
      {"no segments, some size", {}, 10, false},
  };
  const fs::path state_file = "/downloads/f.bin.tov.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stored = state_of(c.size, c.segments);
    auto planned = resume_planner(stored, state_file, 1000);
    ASSERT_EQ(planned.has_value(), c.covers);
    if (!c.covers) {
      EXPECT_EQ(planned.error().message(),
                "cannot resume: /downloads/f.bin.tov.json: segments do not cover the file");
      continue;
    }
    EXPECT_EQ(planned->total, c.size);
    EXPECT_EQ(planned->min_split, 1000u);
    EXPECT_EQ(planned->slow_after, k_resume_take_over);
    ASSERT_EQ(planned->slots.size(), c.segments.size());
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      const auto& slot = planned->slots[i];
      EXPECT_FALSE(slot.owned);
      EXPECT_FALSE(slot.taken_at);
      EXPECT_EQ(slot.origin, c.segments[i].start);
      EXPECT_EQ(slot.committed, c.segments[i].cursor);
      EXPECT_EQ(slot.cursor, c.segments[i].cursor);
      EXPECT_EQ(slot.end, c.segments[i].end);
    }
  }
  const auto one = state_of(10, {{0, 0, 10}});
  EXPECT_EQ(resume_planner(one, state_file, 0)->min_split, 1u);
}

// The target a state file continues. `get` stores the target as it was
// given, relative to a folder the state file does not record; the state
// file itself may be reached through links.
TEST(ResumeChecks, TargetIsBesideTheStateFileWhateverTheSpelling) {
  tov::test::TempDir dir;
  const fs::path d = fs::canonical(dir.path());
  fs::create_directories(d / "w" / "dl");
  fs::create_directory_symlink(d / "w" / "dl", d / "w" / "link");
  tov::test::write_file(d / "w" / "dl" / "x.bin.tov.json", "{}");
  const fs::path state = d / "w" / "dl" / "x.bin.tov.json";
  const fs::path linked = d / "w" / "link" / "x.bin.tov.json";
  struct Case {
    const char* name;
    fs::path state_file;
    fs::path dest;
    std::optional<fs::path> target;
  };
  const Case cases[] = {
      {"its name alone", state, "x.bin", d / "w" / "dl" / "x.bin"},
      {"its folder and name", state, "dl/x.bin", d / "w" / "dl" / "x.bin"},
      {"dots in the stored path", state, "./dl/./x.bin", d / "w" / "dl" / "x.bin"},
      {"stored with .. first", state, "../dl/x.bin", d / "w" / "dl" / "x.bin"},
      {"stored through the link", linked, "link/x.bin", d / "w" / "link" / "x.bin"},
      {"stored through the link, reached by the real folder", state, "link/x.bin",
       d / "w" / "link" / "x.bin"},
      {"stored by the real folder, reached through the link", linked, "dl/x.bin", d / "w" / "dl" / "x.bin"},
      {"absolute", state, d / "w" / "dl" / "x.bin", d / "w" / "dl" / "x.bin"},
      {"absolute through the link", state, d / "w" / "link" / "x.bin", d / "w" / "link" / "x.bin"},
      {"absolute with ..", linked, d / "w" / "dl" / ".." / "dl" / "x.bin",
       d / "w" / "dl" / ".." / "dl" / "x.bin"},
      {"another name", state, "y.bin", std::nullopt},
      {"another folder", state, "other/x.bin", std::nullopt},
      {"absolute, another folder", state, d / "w" / "x.bin", std::nullopt},
      {"absolute, nothing there", state, d / "gone" / "x.bin", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resume_target(c.state_file, c.dest), c.target);
  }
}

TEST(ResumeChecks, PasswordComesOnlyFromTheSameServerAndUser) {
  const auto stored = resume_address("ftp://ann@files.example:2121/pub/a.iso");
  struct Case {
    const char* caller;
    const char* expected;
  };
  const Case cases[] = {
      {"ftp://ann:s3cret@files.example:2121/other/path", "ftp://ann:s3cret@files.example:2121/pub/a.iso"},
      {"ftp://ann@files.example:2121/pub/a.iso", "ftp://ann@files.example:2121/pub/a.iso"},         // none
      {"ftp://bob:s3cret@files.example:2121/pub/a.iso", "ftp://ann@files.example:2121/pub/a.iso"},  // user
      {"ftp://ann:s3cret@files.example/pub/a.iso", "ftp://ann@files.example:2121/pub/a.iso"},       // port
      {"ftp://ann:s3cret@evil.example:2121/pub/a.iso", "ftp://ann@files.example:2121/pub/a.iso"},   // host
      {"ftps://ann:s3cret@files.example:2121/pub/a.iso", "ftp://ann@files.example:2121/pub/a.iso"}, // scheme
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    EXPECT_EQ(with_sign_in(stored, resume_address(c.caller)).serialize(), c.expected);
  }
  EXPECT_EQ(with_sign_in(stored, std::nullopt), stored);
  // The default port written out is the same server.
  EXPECT_EQ(
      with_sign_in(resume_address("http://ann@h.example/f"), resume_address("http://ann:pw@h.example:80/f"))
          .serialize(),
      "http://ann:pw@h.example/f");
}

TEST(ResumeChecks, FtpFileComparedBySizeAndUnlessIgnoredByTime) {
  auto stored = state_of(1000);
  stored.validators.last_modified = "Tue, 01 Oct 2024 10:00:00 GMT";
  struct Case {
    const char* name;
    std::optional<std::uint64_t> size;
    std::optional<std::string> time;
    bool ignore_mtime;
    bool changed;
  };
  const Case cases[] = {
      {"same", 1000, "Tue, 01 Oct 2024 10:00:00 GMT", false, false},
      {"other size", 999, "Tue, 01 Oct 2024 10:00:00 GMT", false, true},
      {"other time", 1000, "Wed, 02 Oct 2024 10:00:00 GMT", false, true},
      {"other time ignored", 1000, "Wed, 02 Oct 2024 10:00:00 GMT", true, false},
      {"other size, time ignored", 5, std::nullopt, true, true},
      {"server tells nothing", std::nullopt, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto compared = compare_ftp_file(FtpCheck{nullptr, c.size, c.time}, stored, c.ignore_mtime);
    EXPECT_EQ(!compared.has_value(), c.changed);
    if (!compared) {
      EXPECT_TRUE(compared.error().is<EngineError::FileChanged>());
    }
  }
  stored.validators.last_modified.reset();
  EXPECT_TRUE(compare_ftp_file(FtpCheck{nullptr, 1000, "Wed, 02 Oct 2024 10:00:00 GMT"}, stored, false));
}

TEST(ResumeChecks, LogLineAndFileTime) {
  EXPECT_EQ(bytes_on_disk(std::vector<state::SavedSegment>{{0, 1024, 4096}, {4096, 4608, 10'485'760}}),
            1536u);
  EXPECT_EQ(resuming_line(1536, 10'485'760, resume_address("https://cdn.example/f.bin")),
            "Resuming: 1.50 KB of 10.0 MB on disk, from cdn.example");
  EXPECT_EQ(resuming_line(0, 0, resume_address("data:text/plain,x")),
            "Resuming: 0 bytes of 0 bytes on disk, from ?");

  const std::optional<std::string> date = "Sun, 06 Nov 1994 08:49:37 GMT";
  auto time = resume_file_time(true, date);
  ASSERT_TRUE(time);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*time), 784111777);
  EXPECT_FALSE(resume_file_time(false, date));
  EXPECT_FALSE(resume_file_time(true, std::nullopt));
  EXPECT_FALSE(resume_file_time(true, std::string("yesterday")));
}

// ---- whole resumed jobs ----------------------------------------------------
//
// The jobs that reach the transfer run the connection worker; they are
// disabled () until the worker is in this build, since the stand-in
// worker fails every range.

constexpr const char* k_resume_servers = R"(
  server {
    listen 127.0.0.1:{port};
    root {root};
    location /slow/ { limit_rate 50k; }
    location /private/ {
      auth_basic "files";
      auth_basic_user_file {root}/../users;
    }
  }
)";

constexpr std::uint64_t k_resume_size = 600'000;

class ResumeTest : public testing::Test, protected tov::test::EngineRig {
protected:
  void SetUp() override {
    start_engine();
    content = tov::test::content(0, k_resume_size);
  }
  void TearDown() override {
    stop_engine();
    server.reset();
  }

  void start_nginx() {
    server = std::make_unique<tov::test::Nginx>(dir / "nginx", k_resume_servers);
    fs::create_directories(server->root() / "private");
    fs::create_directories(server->root() / "slow");
    for (const char* name : {"file.bin", "private/file.bin", "slow/file.bin"})
      tov::test::write_file(server->root() / name, bytes_text(content));
    tov::test::write_file(dir / "nginx/users", "ann:{PLAIN}s3cret\n");
    ASSERT_TRUE(server->start()) << server->error_log();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

  EngineSettings settings() const {
    auto s = default_settings();
    s.connections = 4;
    s.min_split = 16'384;
    s.retries = 1;
    s.retry_base = 10ms;
    s.save_check_interval = 20ms;
    return s;
  }

  // A download stopped part-way: its part file holds the segments' written
  // bytes (zeros elsewhere) and its state file the segments.
  fs::path stopped(const std::string& from, std::vector<state::SavedSegment> segments,
                   const std::string& name = "file.bin", std::uint64_t size = k_resume_size) {
    const fs::path target = dir / "downloads" / name;
    fs::create_directories(target.parent_path());
    std::string part(size, '\0');
    for (const auto& segment : segments)
      for (std::uint64_t i = segment.start; i < segment.cursor; ++i)
        part[i] = static_cast<char>(content[i]);
    tov::test::write_file(part_path(target), part);
    state::ResumeState stored{.url = resume_address(from),
                              .final_url = resume_address(from),
                              .dest = target,
                              .size = size,
                              .validators = {},
                              .segments = std::move(segments),
                              .content_type = std::nullopt,
                              .checksum = std::nullopt};
    EXPECT_TRUE(state::save_resume_state(stored, state::state_path(target)));
    return state::state_path(target);
  }
  fs::path stopped_halfway(const std::string& from) {
    return stopped(from, {{0, 150'000, 300'000}, {300'000, 320'000, k_resume_size}});
  }

  state::ResumeState stored_at(const fs::path& state_file) {
    return state::read_resume_state(state_file).value();
  }
  void rewrite(const fs::path& state_file, const std::function<void(state::ResumeState&)>& change) {
    auto stored = stored_at(state_file);
    change(stored);
    ASSERT_TRUE(state::save_resume_state(stored, state_file));
  }

  JobOutcome resume(const fs::path& state_file, std::optional<url::Url> sign_in = std::nullopt,
                    std::optional<EngineSettings> with = std::nullopt) {
    auto handle = resume_job(context, state_file, {}, with ? *with : settings(), std::move(sign_in));
    if (!handle)
      return std::unexpected(handle.error());
    job = handle->shared;
    auto outcome = runtime->block_on(wait_job(std::move(*handle)));
    EXPECT_TRUE(outcome);
    return outcome ? *outcome : std::unexpected(EngineError(EngineError::Cancelled{}));
  }

  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    for (const auto& entry : job_snapshot(*job)->log)
      lines.push_back(entry.text);
    return lines;
  }
  std::uint8_t status() const { return job_snapshot(*job)->status; }

  verify::Hash sha256(const std::vector<std::uint8_t>& bytes) const {
    return verify::Hash{verify::HashAlgo::sha256, tov::test::sha256_of(bytes)};
  }

  tov::test::TempDir dir;
  std::unique_ptr<tov::test::Nginx> server;
  std::vector<std::uint8_t> content;
  std::shared_ptr<JobShared> job;
};

TEST_F(ResumeTest, UnusableStateFileGivesNoJob) {
  auto missing_folder = resume_job(context, dir / "gone" / "f.bin.tov.json", {}, settings());
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().message(),
            "the folder " + (dir / "gone").string() + " is not available (No such file or directory)");

  struct Case {
    const char* name;
    std::string text;
    std::string why;
  };
  const fs::path file = dir / "f.bin.tov.json";
  const Case cases[] = {
      {"not JSON", "{ not json", ""},
      {"another version", "", "unsupported version 2"},
      {"absent", "", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (std::string(c.name) == "another version") {
      stopped("http://127.0.0.1:9/f.bin", {{0, 0, 10}}, "f.bin", 10);
      fs::rename(state::state_path(dir / "downloads/f.bin"), file);
      std::string text = tov::test::read_file(file);
      text.replace(text.find("\"version\": 1"), 12, "\"version\": 2");
      tov::test::write_file(file, text);
    } else if (!c.text.empty()) {
      tov::test::write_file(file, c.text);
    }
    auto handle = resume_job(context, file, {}, settings());
    ASSERT_FALSE(handle);
    const auto* bad = handle.error().get_if<EngineError::BadState>();
    ASSERT_TRUE(bad) << handle.error().message();
    EXPECT_EQ(bad->why, state::read_resume_state(file).error().message());
    EXPECT_NE(bad->why.find(c.why), std::string::npos) << bad->why;
    EXPECT_EQ(handle.error().message().rfind("cannot resume: ", 0), 0u);
  }
}

TEST_F(ResumeTest, PartFileProblemsEndTheJobAndTouchNothing) {
  // The stored address is never asked: these end before any request.
  const std::string from = "http://127.0.0.1:9/file.bin";
  struct Case {
    const char* name;
    std::function<void(const fs::path& part)> spoil;
    std::string why;
  };
  const Case cases[] = {
      {"missing", [](const fs::path& part) { fs::remove(part); },
       "part file: No such file or directory (os error 2)"},
      {"one byte short", [](const fs::path& part) { fs::resize_file(part, k_resume_size - 1); },
       "part file has the wrong size"},
      {"a planted link",
       [this](const fs::path& part) {
         tov::test::write_file(dir / "victim", "keep");
         fs::remove(part);
         fs::create_symlink(dir / "victim", part);
       },
       "part file: Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path state_file = stopped_halfway(from);
    const fs::path part = part_path(dir / "downloads/file.bin");
    c.spoil(part);
    const std::string state_before = tov::test::read_file(state_file);
    const auto part_type = fs::symlink_status(part).type();

    auto outcome = resume(state_file);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), EngineError(EngineError::BadState{state_file.string() + ": " + c.why}));
    EXPECT_EQ(status(), k_failed);
    EXPECT_EQ(log().back(), "Failed: cannot resume: " + state_file.string() + ": " + c.why);
    EXPECT_EQ(tov::test::read_file(state_file), state_before);
    EXPECT_EQ(fs::symlink_status(part).type(), part_type);
    EXPECT_FALSE(fs::exists(dir / "downloads/file.bin"));
    if (fs::exists(dir / "victim")) {
      EXPECT_EQ(tov::test::read_file(dir / "victim"), "keep");
      EXPECT_EQ(fs::file_size(dir / "victim"), 4u);
    }
    EXPECT_FALSE(
        context->reserved_paths().is_reserved(dir / "downloads/file.bin")); // the claim ended with the job
  }
}

// A part file that is also a file elsewhere (a hard link planted at its
// name) would have that file rewritten: the resume refuses before any
// request.
TEST_F(ResumeTest, APartFileWithOtherNamesIsNotWritten) {
  start_nginx();
  const fs::path state_file = stopped_halfway(base() + "/file.bin");
  const fs::path part = part_path(dir / "downloads/file.bin");
  fs::rename(part, dir / "outside");
  fs::create_hard_link(dir / "outside", part);
  const std::string outside_before = tov::test::read_file(dir / "outside");
  const std::string state_before = tov::test::read_file(state_file);

  auto outcome = resume(state_file);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(),
            "cannot resume: " + state_file.string() + ": part file has other names (hard links)");
  EXPECT_EQ(tov::test::read_file(dir / "outside"), outside_before);
  EXPECT_EQ(tov::test::read_file(state_file), state_before);
  EXPECT_FALSE(fs::exists(dir / "downloads/file.bin"));
}

// The state file is read from the file at its name itself: a link planted
// there is refused, and what it leads to is neither read nor written.
TEST_F(ResumeTest, ALinkAtTheStateFilesNameIsRefused) {
  const fs::path state_file = stopped_halfway("http://127.0.0.1:9/file.bin");
  fs::rename(state_file, dir / "outside.json");
  fs::create_symlink(dir / "outside.json", state_file);
  const std::string outside_before = tov::test::read_file(dir / "outside.json");
  auto handle = resume_job(context, state_file, {}, settings());
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error().message(),
            "cannot resume: " + state_file.string() + ": Too many levels of symbolic links");
  EXPECT_EQ(tov::test::read_file(dir / "outside.json"), outside_before);
  EXPECT_TRUE(fs::is_symlink(state_file));
}

TEST_F(ResumeTest, StateOfAnotherTargetOrAClaimedTargetIsRefused) {
  const fs::path state_file = stopped_halfway("http://127.0.0.1:9/file.bin");
  const fs::path moved = dir / "elsewhere.tov.json";
  fs::copy_file(state_file, moved);
  auto outcome = resume(moved);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(),
            "cannot resume: " + moved.string() + ": does not belong to the file it names");

  auto claim = context->reserved_paths().reserve(dir / "downloads/file.bin");
  ASSERT_TRUE(claim);
  const std::string part_before = tov::test::read_file(part_path(dir / "downloads/file.bin"));
  outcome = resume(state_file);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), EngineError(EngineError::InUse{dir / "downloads/file.bin"}));
  EXPECT_EQ(tov::test::read_file(part_path(dir / "downloads/file.bin")), part_before);
  EXPECT_TRUE(fs::exists(state_file));
}

TEST_F(ResumeTest, CompleteTargetCountsOnlyWithAMatchingChecksum) {
  struct Case {
    const char* name;
    std::optional<verify::Hash> stored_checksum;
    std::optional<verify::Hash> given_checksum;
    bool complete;
  };
  auto wrong = tov::test::content(1, k_resume_size);
  const Case cases[] = {
      {"no checksum", std::nullopt, std::nullopt, true},
      {"stored checksum right", sha256(content), std::nullopt, true},
      {"stored checksum wrong", sha256(wrong), std::nullopt, false},
      {"given checksum wrong before a right stored one", sha256(content), sha256(wrong), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / "downloads/file.bin";
    const fs::path state_file = stopped_halfway("http://127.0.0.1:9/file.bin");
    rewrite(state_file, [&](state::ResumeState& s) { s.checksum = c.stored_checksum; });
    fs::remove(part_path(target));
    tov::test::write_file(target, bytes_text(content));
    auto with = settings();
    with.checksum = c.given_checksum;

    auto outcome = resume(state_file, std::nullopt, with);
    EXPECT_EQ(tov::test::read_file(target), bytes_text(content));
    if (c.complete) {
      ASSERT_TRUE(outcome) << outcome.error().message();
      EXPECT_EQ(*outcome, (Completed{target, k_resume_size}));
      EXPECT_EQ(status(), k_complete);
      EXPECT_EQ(log().back(), "Complete: " + target.string());
      EXPECT_FALSE(fs::exists(state_file));
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), EngineError(EngineError::ChecksumMismatch{"SHA-256"}));
      EXPECT_EQ(status(), k_failed);
      EXPECT_FALSE(job_snapshot(*job)->final_path);
      EXPECT_TRUE(fs::exists(state_file));
    }
    fs::remove(target);
    fs::remove(state_file);
  }

  // A target of another size is no finished download: the part file is missing.
  const fs::path state_file = stopped_halfway("http://127.0.0.1:9/file.bin");
  fs::remove(part_path(dir / "downloads/file.bin"));
  tov::test::write_file(dir / "downloads/file.bin", "short");
  auto outcome = resume(state_file);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().is<EngineError::BadState>());
  EXPECT_EQ(tov::test::read_file(dir / "downloads/file.bin"), "short");
}

TEST_F(ResumeTest, AnFtpServerThatRefusesConnectionsEndsTheJobAfterItsRetriesKeepingWhatIsDone) {
  const fs::path state_file = stopped_halfway("ftp://ann@127.0.0.1:9/pub/file.bin");
  auto done_bytes = [&] {
    auto stored = state::read_resume_state(state_file);
    EXPECT_TRUE(stored) << stored.error().message();
    std::uint64_t done = 0;
    for (const auto& segment : stored->segments)
      done += segment.cursor - segment.start;
    return done;
  };
  const std::uint64_t done_before = done_bytes();
  auto outcome = resume(state_file, resume_address("ftp://ann:s3cret@127.0.0.1:9/pub/file.bin"));
  ASSERT_FALSE(outcome);
  const auto* net = outcome.error().get_if<EngineError::Net>();
  ASSERT_TRUE(net) << outcome.error().message();
  EXPECT_EQ(net->kind, NetKind::connect);
  EXPECT_EQ(status(), k_failed);
  EXPECT_EQ(done_bytes(), done_before) << "the stored progress was lost";
  EXPECT_EQ(fs::file_size(part_path(dir / "downloads/file.bin")), k_resume_size);
  for (const auto& line : log())
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(ResumeTest, StoppedDownloadResumesToTheRightSha256) {
  start_nginx();
  const fs::path state_file = stopped_halfway(base() + "/file.bin");
  auto with = settings();
  with.checksum = sha256(content);
  auto outcome = resume(state_file, std::nullopt, with);
  ASSERT_TRUE(outcome) << outcome.error().message();
  const fs::path target = dir / "downloads/file.bin";
  EXPECT_EQ(*outcome, (Completed{target, k_resume_size}));
  EXPECT_EQ(tov::test::read_all(target), content);
  EXPECT_FALSE(fs::exists(part_path(target)));
  EXPECT_FALSE(fs::exists(state_file));
  EXPECT_EQ(status(), k_complete);
  auto lines = log();
  EXPECT_EQ(lines.front(), "Resuming: 166 KB of 586 KB on disk, from 127.0.0.1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Checksum verified (SHA-256)"), lines.end());
  EXPECT_EQ(lines.back(), "Complete: " + target.string());
  // The server line of a resumed download names the server as the first
  // run's did, not only its round trip.
  const std::optional<server::ServerReport> server = job_snapshot(*job)->server;
  ASSERT_TRUE(server);
  ASSERT_TRUE(server->ip);
  EXPECT_EQ(net::ip_text(*server->ip), "127.0.0.1");
}

TEST_F(ResumeTest, FileChangedOnTheServerIsNotResumed) {
  start_nginx();
  struct Case {
    const char* name;
    std::function<void(state::ResumeState&)> change;
    bool (*expected)(const EngineError&);
  };
  const Case cases[] = {
      // Another tag alone, with the same size and date, reads as a server
      // whose tags differ between its machines: asked again by date.
      {"another entity tag and date",
       [](state::ResumeState& s) {
         s.validators.etag = "\"0-other\"";
         s.validators.last_modified = "Sun, 06 Nov 1994 08:49:37 GMT";
       },
       [](const EngineError& e) { return e.is<EngineError::FileChanged>(); }},
      {"another size",
       [](state::ResumeState& s) {
         s.size = k_resume_size + 100;
         s.segments.back().end = k_resume_size + 100;
       },
       // The server's ranges name another total: no byte of it is taken.
       [](const EngineError& e) { return e.is<EngineError::FileChanged>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path state_file = stopped_halfway(base() + "/file.bin");
    rewrite(state_file, c.change);
    fs::resize_file(part_path(dir / "downloads/file.bin"), stored_at(state_file).size);
    auto outcome = resume(state_file);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(c.expected(outcome.error())) << outcome.error().message();
    EXPECT_EQ(status(), k_failed);
    EXPECT_TRUE(fs::exists(state_file));
    EXPECT_TRUE(fs::exists(part_path(dir / "downloads/file.bin")));
    EXPECT_FALSE(fs::exists(dir / "downloads/file.bin"));
    fs::remove(state_file);
    fs::remove(part_path(dir / "downloads/file.bin"));
  }
}

// A server that names no validators and whose file grew or shrank between
// the first run and the resume: the first ranged answer names the new total,
// and the resume ends there, with nothing asked again and nothing lost.
TEST_F(ResumeTest, AFileThatGrewOrShrankOnTheServerEndsTheResumeAtOnce) {
  const std::string first = bytes_text(content);
  struct Case {
    const char* name;
    std::string now;
  };
  const Case cases[] = {
      {"grew", first + std::string(1'000, 'x')},
      {"shrank", first.substr(0, k_resume_size - 1'000)},
  };
  const fs::path downloads = dir / "downloads";
  const fs::path target = downloads / "f.bin";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(downloads);
    fs::create_directories(downloads);
    std::atomic<bool> changed{false};
    // Before the change every answer ends at the middle, so the first run
    // fails there and leaves its part file and state file.
    tov::test::RecordingServer server([&](auto& exchange) {
      if (changed)
        tov::test::answer_range(exchange, c.now, "Accept-Ranges: bytes\r\n");
      else
        tov::test::answer_range(exchange, first, "Accept-Ranges: bytes\r\n", 0, 1 << 20, k_resume_size / 2);
    });
    auto one_connection = settings();
    one_connection.connections = 1;
    JobHandle started = start_job(
        context, JobRequest{Destination::file(target), {}, resume_address(server.base() + "/f.bin")},
        one_connection, std::nullopt);
    auto first_run = runtime->block_on(wait_job(std::move(started)));
    ASSERT_TRUE(first_run && !*first_run);
    const fs::path state_file = state::state_path(target);
    ASSERT_TRUE(fs::exists(state_file));
    ASSERT_EQ(stored_at(state_file).size, k_resume_size);
    const auto part_before = tov::test::read_all(part_path(target));

    changed = true;
    const std::size_t asked_before = server.requests().size();
    auto patient = one_connection;
    patient.retries = 3;
    auto outcome = resume(state_file, std::nullopt, patient);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is<EngineError::FileChanged>()) << outcome.error().message();
    EXPECT_EQ(outcome.error().message(), "the file changed on the server");
    EXPECT_EQ(job_snapshot(*job)->failure, "the file changed on the server");
    EXPECT_EQ(server.requests().size() - asked_before, 1u);
    EXPECT_EQ(status(), k_failed);
    EXPECT_EQ(tov::test::read_all(part_path(target)), part_before);
    EXPECT_TRUE(fs::exists(state_file));
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(ResumeTest, SignInComesFromTheCaller) {
  start_nginx();
  const std::string stored_address =
      "http://ann@127.0.0.1:" + std::to_string(server->port()) + "/private/file.bin";
  const fs::path state_file = stopped_halfway(stored_address);
  EXPECT_EQ(tov::test::read_file(state_file).find("s3cret"), std::string::npos);

  // Without the caller's password the server refuses, and nothing is lost.
  auto refused = resume(state_file, resume_address(stored_address));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EngineError(EngineError::Status{401}));
  EXPECT_TRUE(fs::exists(state_file));
  // Nor is a password for another user handed over.
  auto other = "http://bob:s3cret@127.0.0.1:" + std::to_string(server->port()) + "/private/file.bin";
  refused = resume(state_file, resume_address(other));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EngineError(EngineError::Status{401}));

  auto signed_in = "http://ann:s3cret@127.0.0.1:" + std::to_string(server->port()) + "/private/file.bin";
  auto outcome = resume(state_file, resume_address(signed_in));
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(tov::test::read_all(dir / "downloads/file.bin"), content);
  for (const auto& line : log())
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(ResumeTest, StoppedResumeKeepsItsFilesAndResumesAgain) {
  start_nginx();
  const fs::path state_file = stopped(base() + "/slow/file.bin", {{0, 100'000, k_resume_size}});
  auto handle = resume_job(context, state_file, {}, settings());
  ASSERT_TRUE(handle);
  job = handle->shared;
  EXPECT_TRUE(tov::test::wait_until([&] { return job_snapshot(*job)->downloaded >= 150'000; }));
  handle->cancel.stop();
  auto outcome = runtime->block_on(wait_job(std::move(*handle)));
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  EXPECT_TRUE(outcome->error().is<EngineError::Cancelled>());
  EXPECT_EQ(status(), k_stopped);
  EXPECT_EQ(log().back(), "Stopped");
  auto saved = stored_at(state_file);
  EXPECT_GT(bytes_on_disk(saved.segments), 100'000u);
  EXPECT_LT(bytes_on_disk(saved.segments), k_resume_size);

  auto finished = resume(state_file);
  ASSERT_TRUE(finished) << finished.error().message();
  EXPECT_EQ(tov::test::read_all(dir / "downloads/file.bin"), content);
  EXPECT_FALSE(fs::exists(state_file));
}

} // namespace
} // namespace tov::download
