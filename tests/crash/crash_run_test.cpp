// A child program crashes on purpose under a real crash monitor; the dump it
// leaves is analysed with the child's own debug information.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

#include "crash/analyze.hpp"
#include "crash/classify.hpp"
#include "crash/dump.hpp"
#include "crash_child.hpp"

namespace tov::crash {
namespace {

using namespace std::chrono_literals;

struct CrashCase {
  const char* mode;
  int exit_code;         // 128 + signal, or the child's own code
  const char* dump_kind; // in the dump's name
  const char* reason;    // the analysis's crash reason
  bool main_thread;      // whether the blamed thread is the main thread
  const char* function;  // the first frame of the child's own code
  const char* line;      // its line's marker
  const char* signature;
};

const CrashCase cases[] = {
    {"null", 128 + SIGSEGV, "crash", "SIGSEGV / SEGV_MAPERR", true,
     "tov::crash_child::write_through_null(int)", "null", "crash in tov::crash_child"},
    {"abort", 128 + SIGABRT, "crash", "SIGABRT", true, "tov::crash_child::give_up()", "abort",
     "crash in tov::crash_child"},
    {"overflow", 128 + SIGSEGV, "crash", "SIGSEGV", true, "tov::crash_child::recurse_forever(int)",
     "overflow", "crash in tov::crash_child"},
    {"thread", 128 + SIGSEGV, "crash", "SIGSEGV / SEGV_MAPERR", false,
     "tov::crash_child::write_through_null(int)", "null", "crash in tov::crash_child"},
    {"hang", 3, "freeze", "0x0cca11ed / simulated", true,
     "tov::crash_child::spin_in_frame(std::atomic<bool>&)", "hang", "freeze in tov::crash_child"},
};

// What the application logged before it crashed, secrets included.
void plant_log(const test::CrashFolders& folders) {
  std::filesystem::create_directories(folders.data / "logs");
  test::write_file(
      folders.data / "logs" / "tov.log",
      fmt::format("INFO fetching https://crashtester:hunter2@example.com/file.iso?key=s3cr3t-query\n"
                  "INFO signed in with token=tok-123, Authorization: Bearer bearer-xyz\n"
                  "INFO saving to {}/Downloads\n",
                  folders.home.string()));
}

std::string stack_text(const ThreadInfo& thread) {
  std::string text;
  for (const auto& frame : thread.frames)
    text +=
        fmt::format("  {} {}:{} [{}+{:#x}]\n", frame.function.value_or("?"), frame.source_file.value_or(""),
                    frame.line.value_or(0), frame.module.value_or("?"), frame.module_offset);
  return text;
}

TEST(CrashRun, EachCrashLeavesADumpWhoseAnalysisNamesThePlace) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    test::CrashFolders folders;
    plant_log(folders);
    auto child = test::start_crash_child(c.mode, folders);
    auto pid = static_cast<std::uint32_t>(child.pid());
    auto run = child.wait_for(20s);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->code, c.exit_code) << run->err;
    ASSERT_TRUE(run->out.starts_with("ready")) << run->err;

    auto dumps = test::files_in(folders.data / "crashes", ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(dumps[0].stem().string().ends_with(std::string("-") + c.dump_kind)) << dumps[0];
    EXPECT_EQ(test::mode_of(dumps[0]), 0600u);
    EXPECT_EQ(test::mode_of(folders.data / "crashes"), 0700u);

    auto dump = read_dump(dumps[0]);
    ASSERT_TRUE(dump) << dump.error().message();
    auto analysis = analyze(*dump, {});
    ASSERT_TRUE(analysis) << analysis.error().message();
    ASSERT_TRUE(analysis->crash_reason);
    EXPECT_TRUE(analysis->crash_reason->starts_with(c.reason)) << *analysis->crash_reason;
    EXPECT_EQ(analysis->requested, std::string_view(c.dump_kind) == "freeze");
    ASSERT_FALSE(analysis->modules.empty());
    EXPECT_EQ(analysis->modules.front().name, "tov_crash_child");
    EXPECT_TRUE(std::find(analysis->modules_without_symbols.begin(), analysis->modules_without_symbols.end(),
                          "tov_crash_child") == analysis->modules_without_symbols.end());
    // The modules are the program files the process had loaded, each over
    // its own addresses: the data file the child maps at two places, with a
    // program file between them, is none, and no module's range swallows
    // another's (overlapping ranges had frames named after the wrong file).
    for (const auto& module : analysis->modules)
      EXPECT_NE(module.name, "mapped.bin") << "a data file listed as a module";
    auto ranges = dump->modules;
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < ranges.size(); ++i)
      EXPECT_LE(ranges[i - 1].end, ranges[i].start) << ranges[i - 1].path << " runs over " << ranges[i].path;
    // Only a module that holds a frame of the stacks shown is said to lack
    // symbols: not every library or file the process had mapped.
    for (const auto& name : analysis->modules_without_symbols) {
      bool holds_a_frame = false;
      for (const auto& thread : analysis->threads)
        for (const auto& frame : thread.frames)
          holds_a_frame = holds_a_frame || frame.module == name;
      EXPECT_TRUE(holds_a_frame) << name << " holds no frame of the stacks";
    }
    EXPECT_TRUE(
        std::is_sorted(analysis->modules_without_symbols.begin(), analysis->modules_without_symbols.end()));

    CrashContext context;
    context.freeze_pending = std::string_view(c.dump_kind) == "freeze";
    if (context.freeze_pending)
      context.freeze = nlohmann::json{{"ui_thread", pid}, {"main", true}, {"seconds", 8}};
    ReportInput input{std::string_view(c.dump_kind) == "freeze" ? CrashKind::freeze : CrashKind::crash,
                      &context, &*analysis};
    const ThreadInfo* blamed = blamed_thread(input);
    ASSERT_NE(blamed, nullptr);
    EXPECT_EQ(blamed->id == pid, c.main_thread);

    auto own = std::find_if(blamed->frames.begin(), blamed->frames.end(), [](const FrameInfo& f) {
      return f.source_file && f.source_file->ends_with("crash_child/main.cpp");
    });
    ASSERT_NE(own, blamed->frames.end()) << stack_text(*blamed);
    EXPECT_EQ(own->function.value_or(""), c.function) << stack_text(*blamed);
    EXPECT_EQ(own->module.value_or(""), "tov_crash_child");
    std::uint32_t marked = test::crash_line(c.line);
    if (std::string_view(c.mode) == "overflow") // the fault may come in the frame's set-up
      EXPECT_TRUE(own->line && *own->line + 6 >= marked && *own->line <= marked) << stack_text(*blamed);
    else
      EXPECT_EQ(own->line.value_or(0), marked) << stack_text(*blamed);
    if (std::string_view(c.mode) == "thread") {
      ASSERT_LT(own - blamed->frames.begin() + 1, std::ssize(blamed->frames));
      EXPECT_EQ((own + 1)->function.value_or(""), "tov::crash_child::worker_body()") << stack_text(*blamed);
    }
    EXPECT_EQ(signature(input), c.signature) << stack_text(*blamed);

    // The monitor wrote the report beside the dump once it had answered.
    auto report_path = std::filesystem::path(dumps[0]).replace_extension("txt");
    ASSERT_TRUE(test::wait_until(
        [&] { return test::read_file(report_path).find("-- Modules --") != std::string::npos; }, 20s));
    auto report = test::read_file(report_path);
    EXPECT_EQ(test::mode_of(report_path), 0600u);
    // The monitor measures how much the frozen thread ran. On a machine so
    // loaded that the spinning child got under 30% of a core, the report
    // rightly blames the machine, and says the figures that show it.
    std::string expected_signature = c.signature;
    std::string busy_line = "Its thread ran only ";
    if (std::string_view(c.dump_kind) == "freeze" &&
        report.find("Signature: freeze while the computer was busy\n") != std::string::npos) {
      auto at = report.find(busy_line);
      ASSERT_NE(at, std::string::npos) << report;
      double ran = 0, wall = 0;
      ASSERT_EQ(std::sscanf(report.c_str() + at + busy_line.size(), "%lf of %lf s", &ran, &wall), 2)
          << report;
      EXPECT_LE(ran, 0.3 * wall + 0.05) << report; // the figures are rounded to 0.1 s
      expected_signature = "freeze while the computer was busy";
    }
    for (std::string part :
         {std::string("---- Tolvane crash report ----\n"), fmt::format("Signature: {}\n", expected_signature),
          fmt::format("Dump: {}\n", dumps[0].filename().string()),
          std::string(c.dump_kind) == "freeze" ? std::string("-- Window thread (frozen): ")
                                               : std::string("-- Thread that crashed: "),
          fmt::format("{}\n       at tests/crash_child/main.cpp:{}\n", c.function, *own->line),
          std::string("-- What TOV was doing (its log) --\n"), std::string("-- System details --\n"),
          std::string("Program: ~/bin/tolvane\n"), std::string("Running for: 1 min "),
          std::string("https://<user>:***@example.com/file.iso?***"), std::string("-- Modules --\n")})
      EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    for (const char* secret :
         {"hunter2", "s3cr3t-query", "tok-123", "bearer-xyz", test::crash_child_user, "/home/"})
      EXPECT_EQ(report.find(secret), std::string::npos) << secret << "\n" << report;
  }
}

// The crash child run in `mode`, ended by `signal`: its one dump, read and
// analysed (both left empty on a failure, which is told).
void crash_and_analyze(const char* mode, int signal, std::optional<DumpData>& dump,
                       std::optional<Analysis>& analysis) {
  test::CrashFolders folders;
  auto child = test::start_crash_child(mode, folders);
  auto run = child.wait_for(20s);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->code, 128 + signal) << run->err;
  auto dumps = test::files_in(folders.data / "crashes", ".dmp");
  ASSERT_EQ(dumps.size(), 1u);
  auto read = read_dump(dumps[0]);
  ASSERT_TRUE(read) << read.error().message();
  dump = std::move(*read);
  auto analysed = analyze(*dump, {});
  ASSERT_TRUE(analysed) << analysed.error().message();
  analysis = std::move(*analysed);
}

// A crash signal another process or the program itself sent has no faulting
// address: the report said "SIGSEGV at 0x1886", the sender's process id.
// One the kernel raised keeps its address.
TEST(CrashRun, OnlyAFaultTheKernelFoundHasACrashAddress) {
  const struct {
    const char* mode;
    bool address;
  } cases[] = {{"raise", false}, {"null", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::optional<DumpData> dump;
    std::optional<Analysis> analysis;
    crash_and_analyze(c.mode, SIGSEGV, dump, analysis);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->crash_address.has_value(), c.address)
        << std::hex << analysis->crash_address.value_or(0);
  }
}

// Code of no file (the [vdso] page, a JIT's) crashing just after a program
// file's mapping: its frame names no module and keeps its address, as the
// report shows it ("? + 0x7f..."), where it was named after the file below.
TEST(CrashRun, AFrameInCodeOfNoFileNamesNoModule) {
  std::optional<DumpData> dump;
  std::optional<Analysis> analysis;
  crash_and_analyze("anonymous-code", SIGILL, dump, analysis);
  ASSERT_TRUE(analysis);
  ReportInput input{CrashKind::crash, nullptr, &*analysis};
  CrashContext context;
  input.context = &context;
  const ThreadInfo* blamed = blamed_thread(input);
  ASSERT_NE(blamed, nullptr);
  ASSERT_FALSE(blamed->frames.empty());
  const std::uint64_t pc = dump->threads.front().registers[register_ip];
  const FrameInfo& top = blamed->frames.front();
  EXPECT_FALSE(top.module) << *top.module << " + " << std::hex << top.module_offset;
  EXPECT_EQ(top.module_offset, pc);
  EXPECT_FALSE(top.function);
  for (const auto& name : analysis->modules_without_symbols)
    EXPECT_NE(name, "tolvane-crash-monitor");
}

} // namespace
} // namespace tov::crash
