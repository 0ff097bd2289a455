// A build whose debug files were not installed beside it: its crash is
// analysed without names of places until the version's symbol archive is
// fetched from the release downloads (a local nginx here), checked and used.

#include <fstream>

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include "base/runtime.hpp"
#include "base/url.hpp"
#include "crash/analyze.hpp"
#include "crash/dump.hpp"
#include "crash/report_window.hpp"
#include "crash/symbols.hpp"
#include "crash_child.hpp"
#include "engine/download/download.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/job.hpp"
#include "engine/download/state.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"

namespace tov::crash {
namespace {

using namespace std::chrono_literals;

// A zip archive of (name, contents) entries, made with libarchive.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open(
      writer, &out, nullptr,
      [](archive*, void* data, const void* buffer, std::size_t size) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& [name, contents] : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(contents.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, contents.data(), contents.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

// The crash child split as a release build is: a program without debug
// information, and its debug file kept elsewhere (beside the program it
// would be found and used as it is).
struct ReleaseBuild {
  test::TempDir folder;
  test::TempDir elsewhere;
  std::filesystem::path program = folder / "tov_crash_child";
  std::filesystem::path debug = elsewhere / "tov_crash_child.debug";

  bool make() {
    return test::run_program({"objcopy", "--only-keep-debug", TOV_CRASH_CHILD, debug.string()}).code == 0 &&
           test::run_program({"objcopy", "--strip-debug", TOV_CRASH_CHILD, program.string()}).code == 0;
  }
};

const FrameInfo* own_frame(const Analysis& analysis) {
  for (const auto& thread : analysis.threads)
    if (analysis.crash_thread && thread.id == *analysis.crash_thread)
      for (const auto& frame : thread.frames)
        if (frame.function && frame.function->starts_with("tov::crash_child::write_through_null"))
          return &frame;
  return nullptr;
}

class SymbolFetch : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(build.make());
    test::CrashFolders folders;
    auto child =
        test::start_program({build.program.string(), "null", folders.data.path().string(), TOV_CRASH_MONITOR},
                            test::crash_child_options(folders));
    auto run = child.wait_for(20s);
    ASSERT_TRUE(run);
    auto dumps = test::files_in(folders.data / "crashes", ".dmp");
    ASSERT_EQ(dumps.size(), 1u) << run->err;
    auto read = read_dump(dumps[0]);
    ASSERT_TRUE(read);
    dump = std::move(*read);
    ASSERT_FALSE(dump.modules.empty());
    build_id = dump.modules.front().build_id;
    ASSERT_FALSE(build_id.empty());
    ASSERT_TRUE(nginx.start()) << nginx.error_log();
    source.base = fmt::format("http://127.0.0.1:{}", nginx.port());
  }

  std::string debug_path() const {
    std::string hex;
    for (unsigned char byte : build_id)
      hex += fmt::format("{:02x}", byte);
    return fmt::format(".build-id/{}/{}.debug", hex.substr(0, 2), hex.substr(2));
  }

  void publish(const std::string& archive) {
    auto file = nginx.root() / "tolvane/tolvane/releases/download/v0.5.2/Tolvane-0.5.2-symbols-linux-x64.zip";
    std::filesystem::create_directories(file.parent_path());
    test::write_file(file, archive);
  }

  // The report job's road: the download engine on a runtime of its own.
  Result<void> fetch(const std::string& version, const FetchProgress& progress = {}) {
    auto runtime = Runtime::create({.task_threads = 1, .blocking_threads = 1});
    if (!runtime)
      return std::unexpected(runtime.error());
    auto fetched = network_hooks(data.path(), source).fetch_symbols(**runtime, version, progress);
    (*runtime)->stop();
    return fetched;
  }

  ReleaseBuild build;
  DumpData dump;
  std::string build_id;
  test::TempDir data;
  test::TempDir web;
  test::Nginx nginx{web.path(), R"(server { listen 127.0.0.1:{port}; root {root}; })"};
  SymbolSource source;
};

TEST_F(SymbolFetch, TheReleaseSymbolsAreFetchedCheckedAndUsed) {
  auto bare = analyze(dump, {});
  ASSERT_TRUE(bare);
  const FrameInfo* before = own_frame(*bare);
  ASSERT_NE(before, nullptr); // named from the symbol table alone
  EXPECT_FALSE(before->source_file);
  EXPECT_NE(std::find(bare->modules_without_symbols.begin(), bare->modules_without_symbols.end(),
                      "tov_crash_child"),
            bare->modules_without_symbols.end());

  // Another version's folder goes; a plain file (another version's
  // unfinished archive) stays.
  std::filesystem::create_directories(data / "symbols" / "0.5.1" / "old");
  const auto other_archive = data / "symbols" / archive_name("0.5.1");
  test::write_file(other_archive, "partial");
  const std::string archive = zip_of({{debug_path(), test::read_file(build.debug)}});
  publish(archive);
  auto folder = symbols_dir(data.path(), "0.5.2");
  EXPECT_FALSE(has_symbol_files(folder, 3));
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> heard;
  auto fetched = fetch("0.5.2", [&](std::uint64_t done, std::optional<std::uint64_t> total) {
    heard.emplace_back(done, total);
  });
  ASSERT_TRUE(fetched) << fetched.error().message();
  EXPECT_TRUE(has_symbol_files(folder, 3));
  EXPECT_FALSE(std::filesystem::exists(data / "symbols" / "0.5.1"));
  EXPECT_TRUE(std::filesystem::exists(other_archive));
  EXPECT_FALSE(std::filesystem::exists(data / "symbols" / archive_name("0.5.2"))) << "the archive is removed";
  // The figures: a total only once the server told it, the whole at the end.
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(),
            (std::pair{std::uint64_t(archive.size()), std::optional(std::uint64_t(archive.size()))}));
  for (const auto& [done, total] : heard)
    if (total) {
      EXPECT_LE(done, *total);
    }

  auto named = analyze(dump, {folder});
  ASSERT_TRUE(named);
  const FrameInfo* after = own_frame(*named);
  ASSERT_NE(after, nullptr);
  ASSERT_TRUE(after->source_file);
  EXPECT_TRUE(after->source_file->ends_with("crash_child/main.cpp"));
  EXPECT_EQ(after->line.value_or(0), test::crash_line("null"));
  EXPECT_EQ(std::find(named->modules_without_symbols.begin(), named->modules_without_symbols.end(),
                      "tov_crash_child"),
            named->modules_without_symbols.end());
}

TEST_F(SymbolFetch, ADebugFileOfAnotherBuildOrOutsideTheFolderIsRefused) {
  ReleaseBuild other;
  ASSERT_EQ(test::run_program({"objcopy", "--only-keep-debug", TOV_CRASH_MONITOR, other.debug.string()}).code,
            0);
  const std::pair<const char*, std::string> archives[] = {
      {"another build's file", zip_of({{debug_path(), test::read_file(other.debug)}})},
      {"a climbing name", zip_of({{"../escaped.debug", "x"}})},
      {"not an archive", "plain text"},
  };
  for (const auto& [name, archive] : archives) {
    SCOPED_TRACE(name);
    publish(archive);
    auto fetched = fetch("0.5.2");
    EXPECT_FALSE(fetched);
    EXPECT_FALSE(has_symbol_files(symbols_dir(data.path(), "0.5.2"), 3));
    EXPECT_FALSE(std::filesystem::exists(data / "symbols" / "escaped.debug"));
  }
  auto analysis = analyze(dump, {symbols_dir(data.path(), "0.5.2")});
  ASSERT_TRUE(analysis);
  ASSERT_NE(own_frame(*analysis), nullptr);
  EXPECT_FALSE(own_frame(*analysis)->source_file);
}

TEST_F(SymbolFetch, AMissingReleaseFailsWithTheEnginesText) {
  auto fetched = fetch("0.5.9");
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().message().find("404"), std::string::npos) << fetched.error().message();
  EXPECT_FALSE(has_symbol_files(symbols_dir(data.path(), "0.5.9"), 3));
}

// An attempt that stopped half-way leaves its resume state beside the
// archive; the next fetch of the same address asks only for the rest, one of
// another address starts from the first byte.
TEST_F(SymbolFetch, AnInterruptedDownloadGoesOnOnlyForTheSameAddress) {
  test::TempDir slow_web;
  // A request at the first address that does not continue from a later
  // byte is slowed down, so that an attempt can be stopped half-way.
  test::Nginx slow{slow_web.path(), R"(
    log_format sent '$uri "$http_range"';
    map $http_range $continuing { ~^bytes=[1-9] 1; default 0; }
    map "$continuing$uri" $first_rate { ~^0/tolvane/ 64k; default 0; }
    server {
      listen 127.0.0.1:{port};
      root {root};
      access_log {root}/../sent.log sent;
      limit_rate $first_rate;
    })"};
  ASSERT_TRUE(slow.start()) << slow.error_log();
  const std::string padding = test::random_bytes(1 << 20, 7);
  const std::string archive =
      zip_of({{debug_path(), test::read_file(build.debug)}, {"padding.bin", padding}});
  for (const char* repository : {"tolvane/tolvane", "other/tolvane"}) {
    auto file = slow.root() / repository / "releases/download/v0.5.2" / archive_name("0.5.2");
    std::filesystem::create_directories(file.parent_path());
    test::write_file(file, archive);
  }
  const std::string base = fmt::format("http://127.0.0.1:{}", slow.port());
  const auto archive_file = data / "symbols" / archive_name("0.5.2");

  // The first attempt, stopped once some bytes are in.
  auto stop_half_way = [&](const SymbolSource& at) {
    auto runtime = Runtime::create({.task_threads = 1, .blocking_threads = 1});
    ASSERT_TRUE(runtime);
    {
      auto context = download::EngineContext::create(**runtime);
      ASSERT_TRUE(context);
      std::filesystem::create_directories(archive_file.parent_path());
      // One connection: the only request is the slow one.
      download::EngineSettings one;
      one.connections = 1;
      auto job = download::start_to_file(*context, *url::Url::parse(symbols_address(at, "0.5.2")),
                                         archive_file, download::with_context(one, *context));
      ASSERT_TRUE(test::wait_until([&] {
        auto snapshot = download::job_snapshot(*job.shared);
        return snapshot->downloaded > 0 || snapshot->status >= download::k_complete;
      }));
      ASSERT_LT(download::job_snapshot(*job.shared)->status, download::k_complete) << "not slowed down";
      job.cancel.stop();
      (void)(*runtime)->block_on(download::wait_job(std::move(job)));
    }
    (*runtime)->stop();
    ASSERT_TRUE(std::filesystem::exists(state::state_path(archive_file)));
  };
  auto ranges_asked = [&](std::string_view repository) {
    std::vector<std::string> ranges;
    std::ifstream log(slow_web / "sent.log");
    for (std::string line; std::getline(log, line);)
      if (line.starts_with(fmt::format("/{}/", repository)))
        ranges.push_back(line.substr(line.find('"')));
    return ranges;
  };
  // The requests that asked from the first byte on.
  auto from_the_start = [](const std::vector<std::string>& ranges) {
    return std::ranges::count_if(
        ranges, [](const std::string& r) { return r == "\"-\"" || r.starts_with("\"bytes=0-"); });
  };

  source.base = base;
  stop_half_way(source);
  auto fetched = fetch("0.5.2");
  ASSERT_TRUE(fetched) << fetched.error().message();
  EXPECT_EQ(from_the_start(ranges_asked("tolvane/tolvane")), 1) << "only the stopped attempt began at 0";
  EXPECT_EQ(test::read_file(symbols_dir(data.path(), "0.5.2") / "padding.bin"), padding);
  EXPECT_TRUE(has_symbol_files(symbols_dir(data.path(), "0.5.2"), 3));

  // Left by an attempt at one address, used by a fetch from another: that
  // one starts from the first byte and still ends whole.
  std::filesystem::remove_all(data / "symbols");
  stop_half_way(source);
  SymbolSource elsewhere{base, "other/tolvane"};
  source = elsewhere;
  fetched = fetch("0.5.2");
  ASSERT_TRUE(fetched) << fetched.error().message();
  EXPECT_GE(from_the_start(ranges_asked("other/tolvane")), 1) << "the other address's state was not used";
  EXPECT_EQ(test::read_file(symbols_dir(data.path(), "0.5.2") / "padding.bin"), padding);
}

TEST(SymbolFiles, AreFoundDownToTheGivenDepthOnly) {
  test::TempDir folder;
  EXPECT_FALSE(has_symbol_files(folder / "missing", 3));
  std::filesystem::create_directories(folder / "a/b/c");
  test::write_file(folder / "a/b/c/x.DEBUG", "");
  EXPECT_FALSE(has_symbol_files(folder.path(), 3));
  test::write_file(folder / "a/b/c/x.debug", "");
  EXPECT_TRUE(has_symbol_files(folder.path(), 3));
  EXPECT_FALSE(has_symbol_files(folder.path(), 2));
}

} // namespace
} // namespace tov::crash
