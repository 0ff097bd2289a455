// Crash safety of a download as a user meets it: the real tolvane-cli (the
// launcher and the main program it starts) is killed with SIGKILL at random
// moments of a segmented download from a rate-limited nginx on 127.0.0.1, and
// the download is resumed each time. Nothing gets to save cleanly, yet:
// - every state file left behind claims only bytes that are really in the
//   part file, and never less than the state file before it;
// - a resume fetches only what its state file does not record as done;
// - a killed run loses no more than the state saver's rule lets it lose;
// - the last run finishes with the right SHA-256 and no side files.
//
// nginx logs every answer with the run that asked for it (a header of the
// run's own), the bytes it sent and the range asked for, so what each run
// fetched is known byte by byte.
//
// The seed of the kill moments and of the file's content is printed with any
// failure; KILL_RESUME_SEED=<seed> repeats a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/download/state.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/processes.hpp"
#include "support/program.hpp"
#include "support/random_bytes.hpp"
#include "support/sha256.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t k_mib = 1'048'576;

// The download: large enough that the kills below seldom finish it, served
// at a rate that makes it take about twenty seconds over its connections.
constexpr std::uint64_t k_size = 80 * k_mib;
constexpr std::uint64_t k_connections = 4;
constexpr std::uint64_t k_rate = 768 * 1024; // per connection, bytes per second

// Kills: a few while the program starts (before the part file or the first
// state file exist); most within the first seconds of the job, counted from
// its first progress line so that a slow start under load does not eat them
// (in the middle of a save, while connections split their ranges); some right
// after a state file that records new progress appears, while the bytes
// received after its snapshot still wait in the connections' buffers (a state
// that claimed them would show here); a few after the job has run long
// enough that the save rule must have recorded most of what it fetched.
enum class Kill { at_start, early, after_save, late, none };
struct KillPlan {
  Kill kind;
  int count;
  std::chrono::milliseconds from, to;
};
constexpr KillPlan k_kill_plan[] = {
    {Kill::at_start, 2, std::chrono::milliseconds(20), std::chrono::milliseconds(1000)},
    {Kill::early, 4, std::chrono::milliseconds(50), std::chrono::milliseconds(2600)},
    {Kill::after_save, 2, std::chrono::milliseconds(0), std::chrono::milliseconds(150)},
    {Kill::late, 2, std::chrono::milliseconds(8000), std::chrono::milliseconds(9500)},
};

// A connection's range starts this many bytes before its first needed byte,
// which are compared with the part file before anything is written.
constexpr std::uint64_t k_overlap_check = 64;

// How much a run killed at any moment may lose, by the state saver's rule:
// it checks every 2 seconds and writes the state file when a sixteenth of the
// file (kept within 1 MiB and 64 MiB) has arrived since its last write; each
// write records what the connections had written to the part file when it
// began, and a connection writes its buffer once 256 KiB are in it. So the
// bytes lost are at most one save step, plus what arrives during one check
// interval and while a write lags (its flush, its write, a late timer), plus
// each connection's unwritten buffer, plus what the server had already sent
// that never arrived (nginx's limit_rate lets a connection run up to a second
// ahead of its rate). A write also comes no sooner after the last one than 9
// times what that one took; with the downloads in memory (below) a write
// takes milliseconds, so that wait stays within the lag allowed here.
constexpr std::uint64_t k_save_step = std::clamp<std::uint64_t>(k_size / 16, 1 * k_mib, 64 * k_mib);
constexpr double k_check_interval = 2.0; // seconds
constexpr double k_write_lag = 1.5;      // seconds
constexpr std::uint64_t k_connection_buffer = 256 * 1024;
constexpr std::uint64_t k_allowed_loss =
    k_save_step +
    static_cast<std::uint64_t>(static_cast<double>(k_connections * k_rate) *
                               (k_check_interval + k_write_lag)) +
    k_connections * (k_connection_buffer + k_rate);

const char* kill_name(Kill kind) {
  switch (kind) {
  case Kill::at_start:
    return "at start";
  case Kill::early:
    return "early";
  case Kill::after_save:
    return "after a save";
  case Kill::late:
    return "late";
  case Kill::none:
    break;
  }
  return "none";
}

double mib(std::uint64_t bytes) {
  return static_cast<double>(bytes) / static_cast<double>(k_mib);
}

using test::sha256_hex;

// A whole file in one read (the files here are tens of MiB).
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (!in || ec)
    return {};
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Byte ranges [first, end), kept sorted and merged.
class Ranges {
public:
  void add(std::uint64_t first, std::uint64_t end) {
    if (first >= end)
      return;
    spans_.emplace_back(first, end);
    std::sort(spans_.begin(), spans_.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
    for (const auto& span : spans_) {
      if (!merged.empty() && span.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, span.second);
      else
        merged.push_back(span);
    }
    spans_ = std::move(merged);
  }
  std::uint64_t total() const {
    std::uint64_t sum = 0;
    for (const auto& [first, end] : spans_)
      sum += end - first;
    return sum;
  }
  // The bytes in both.
  std::uint64_t overlap(const Ranges& other) const {
    std::uint64_t sum = 0;
    std::size_t i = 0, j = 0;
    while (i < spans_.size() && j < other.spans_.size()) {
      const auto first = std::max(spans_[i].first, other.spans_[j].first);
      const auto end = std::min(spans_[i].second, other.spans_[j].second);
      if (first < end)
        sum += end - first;
      if (spans_[i].second < other.spans_[j].second)
        ++i;
      else
        ++j;
    }
    return sum;
  }
  // The bytes here that are not in `other`.
  std::uint64_t outside(const Ranges& other) const { return total() - overlap(other); }

private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans_;
};

// One start of `get` or `resume`, killed or run to its end.
struct Attempt {
  int tag = 0;
  bool resumed = false;
  Kill kill = Kill::none;               // when it is killed
  std::chrono::milliseconds planned{0}; // after its start (at_start) or its first progress line
  double lived = 0;                     // seconds from its start to its end
  bool killed = false;
  bool state_left = false; // a state file was there after it ended
  Ranges before;           // what the state file it started from recorded as done
  Ranges after;            // what the state file recorded as done after it ended
  // What nginx sent it.
  int requests = 0;
  std::uint64_t fetched = 0;
  Ranges served;
  std::vector<std::string> saves; // the state files seen while it ran
};

// Whether a process of the group is still alive (a zombie is not).
bool group_alive(pid_t group) {
  return std::ranges::any_of(test::all_processes(), [&](const test::ProcessStat& process) {
    return process.group == group && process.state != 'Z';
  });
}

// nginx's count of open connections, from its status page; none when it
// cannot be read.
std::optional<int> active_connections(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::nullopt;
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string ask = "GET /status HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  const std::string label = "Active connections: ";
  const auto at = answer.find(label);
  if (at == std::string::npos)
    return std::nullopt;
  return std::atoi(answer.c_str() + at + label.size());
}

// A folder in memory for the downloads when there is room: a flush there
// costs nothing, so the saver's own pacing (it waits 9 times as long as its
// last write took) stays short even while other programs keep the disk busy.
// A killed process loses nothing the page cache holds, so a disk would add
// nothing to what is tested here.
std::unique_ptr<test::TempDir> memory_folder() {
  struct statvfs info {};
  if (::statvfs("/dev/shm", &info) != 0 || ::access("/dev/shm", W_OK) != 0 ||
      static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize < 4 * k_size)
    return nullptr;
  auto folder = std::make_unique<test::TempDir>("/dev/shm");
  if (folder->path().empty())
    return nullptr;
  return folder;
}

unsigned pick_seed() {
  if (const char* given = std::getenv("KILL_RESUME_SEED"))
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

class KillResume : public ::testing::Test {
protected:
  void SetUp() override {
    std::cout << "seed " << seed_ << " (KILL_RESUME_SEED repeats it)\n";
    content_ = test::random_bytes(k_size, seed_);
    test::write_file(nginx_.root() / "file.bin", content_);
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    fs::create_directories(target().parent_path());
    fs::create_directories(dir_.path() / "data");
  }

  fs::path target() const { return (memory_ ? memory_->path() : dir_.path() / "downloads") / "file.bin"; }
  fs::path part() const { return fs::path(target().string() + ".tov.part"); }
  fs::path state_file() const { return state::state_path(target()); }
  fs::path access_log() const { return nginx_.root().parent_path() / "logs" / "runs.log"; }

  // `get` when there is no state file to continue from, else `resume`.
  test::RunningProgram start(Attempt& run) {
    std::vector<std::string> args{std::string(TOV_BIN_DIR) + "/tolvane-cli"};
    if (run.resumed)
      args.insert(args.end(), {"resume", state_file().string()});
    else
      args.insert(args.end(), {"get", fmt::format("http://127.0.0.1:{}/slow/file.bin", nginx_.port()), "-o",
                               target().string()});
    args.insert(args.end(), {"-c", std::to_string(k_connections), "--direct", "--header",
                             fmt::format("X-Run: {}", run.tag)});
    test::ProgramOptions options;
    options.own_process_group = true;
    options.env = {{"TOV_DATA_DIR", (dir_.path() / "data").string()}};
    return test::start_program(args, options);
  }

  // What the state file records as done, after checking that it fits the
  // file and that every byte it claims is really on disk; none without a
  // state file.
  std::optional<Ranges> recorded_done() const {
    if (!fs::exists(state_file()))
      return std::nullopt;
    auto state = state::read_resume_state(state_file());
    if (!state) {
      ADD_FAILURE() << "a state file that cannot be read: " << state.error().message();
      return std::nullopt;
    }
    EXPECT_EQ(state->size, k_size);
    EXPECT_EQ(state->dest, target());
    // A kill between the rename of the part file and the removal of the
    // state file leaves the finished file in place of the part file.
    const fs::path data = fs::exists(part()) ? part() : target();
    const std::string on_disk = slurp(data);
    Ranges done;
    std::uint64_t expected_start = 0;
    for (const auto& segment : state->segments) {
      EXPECT_EQ(segment.start, expected_start) << "segments do not follow each other";
      EXPECT_LE(segment.start, segment.cursor);
      EXPECT_LE(segment.cursor, segment.end);
      expected_start = segment.end;
      if (segment.cursor <= segment.start || segment.cursor > k_size)
        continue;
      const std::uint64_t length = segment.cursor - segment.start;
      if (on_disk.size() < segment.cursor ||
          std::memcmp(on_disk.data() + segment.start, content_.data() + segment.start, length) != 0) {
        std::uint64_t wrong = segment.start;
        while (wrong < segment.cursor && wrong < on_disk.size() && on_disk[wrong] == content_[wrong])
          ++wrong;
        ADD_FAILURE() << "the state file claims bytes " << segment.start << " to " << segment.cursor
                      << " but byte " << wrong << " of " << data << " is not the server's";
      }
      done.add(segment.start, segment.cursor);
    }
    EXPECT_EQ(expected_start, k_size) << "segments do not cover the file";
    return done;
  }

  // Notes a state file written since the last look; true when it records
  // more than the run started from.
  bool note_save(std::chrono::steady_clock::time_point began, std::optional<fs::file_time_type>& seen,
                 Attempt& run) const {
    std::error_code ec;
    const auto written = fs::last_write_time(state_file(), ec);
    if (ec || written == seen)
      return false;
    seen = written;
    auto state = state::read_resume_state(state_file());
    if (!state)
      return false;
    std::uint64_t done = 0;
    for (const auto& segment : state->segments)
      done += segment.cursor - segment.start;
    const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    run.saves.push_back(fmt::format("{:.2f} s: {:.2f} MiB", at, mib(done)));
    return done > run.before.total();
  }

  // Reads nginx's log once every connection has ended (a killed run's
  // answers are logged when nginx notices the connection is gone).
  void read_access_log(std::vector<Attempt>& runs) const {
    std::optional<int> open;
    test::wait_until([&] { return (open = active_connections(nginx_.port())) == 1; }, 60s);
    ASSERT_EQ(open, 1) << "nginx still holds connections";

    std::ifstream log(access_log());
    for (std::string line; std::getline(log, line);) {
      // <run> <status> <body bytes sent> "<range or ->"
      std::istringstream fields(line);
      std::string tag, status, range;
      std::uint64_t sent = 0;
      fields >> tag >> status >> sent >> range;
      const auto run = std::find_if(runs.begin(), runs.end(),
                                    [&](const Attempt& r) { return std::to_string(r.tag) == tag; });
      if (run == runs.end()) {
        ADD_FAILURE() << "an answer to no run: " << line;
        continue;
      }
      std::uint64_t first = 0;
      if (range.starts_with("\"bytes="))
        first = std::strtoull(range.c_str() + 7, nullptr, 10);
      ++run->requests;
      run->fetched += sent;
      run->served.add(first, first + sent);
    }
  }

  unsigned seed_ = pick_seed();
  std::string content_;
  test::TempDir dir_;
  std::unique_ptr<test::TempDir> memory_ = memory_folder();
  test::Nginx nginx_{dir_.path() / "nginx", fmt::format(R"(
    log_format runs '$http_x_run $status $body_bytes_sent "$http_range"';
    server {{
      listen 127.0.0.1:{{port}};
      root {{root}};
      access_log {{root}}/../logs/runs.log runs;
      location /slow/ {{ alias {{root}}/; limit_rate {}; }}
      location = /status {{ stub_status; access_log off; }}
    }})",
                                                        k_rate)};
};

TEST_F(KillResume, EveryKillLeavesATruthfulStateAndResumesFetchOnlyWhatWasLost) {
  SCOPED_TRACE(fmt::format("seed {} (KILL_RESUME_SEED={} repeats it)", seed_, seed_));
  ASSERT_FALSE(HasFatalFailure());

  std::mt19937 random(seed_);
  std::vector<std::pair<Kill, std::chrono::milliseconds>> kills;
  for (const KillPlan& plan : k_kill_plan)
    for (int i = 0; i < plan.count; ++i)
      kills.emplace_back(plan.kind,
                         std::uniform_int_distribution<int>(plan.from.count(), plan.to.count())(random));
  // The first run dies while the program starts, mostly before its first
  // state file: the next run has to start over.
  std::shuffle(kills.begin() + 1, kills.end(), random);
  const int kill_count = static_cast<int>(kills.size());

  std::vector<Attempt> runs;
  std::optional<Ranges> recorded; // by the state file now beside the target
  bool finished = false;
  int starts_over = 0; // kills that left no state file to continue from

  for (int i = 0; i <= kill_count && !finished; ++i) {
    Attempt run;
    run.tag = i + 1;
    run.resumed = recorded.has_value();
    if (i < kill_count)
      std::tie(run.kill, run.planned) = kills[i];
    run.before = recorded.value_or(Ranges{});
    std::optional<fs::file_time_type> seen;
    if (std::error_code ec; fs::exists(state_file(), ec))
      seen = fs::last_write_time(state_file(), ec);
    const auto began = std::chrono::steady_clock::now();
    test::RunningProgram program = start(run);
    // The moment the kill counts from; none until the first progress line
    // when it counts from that.
    std::optional<std::chrono::steady_clock::time_point> from;
    if (run.kill == Kill::at_start || run.kill == Kill::none)
      from = began;
    const std::chrono::milliseconds limit = run.kill == Kill::none ? 180s : run.planned;
    std::optional<test::ProgramRun> ended;
    while (!(ended = program.wait_for(5ms))) {
      const auto now = std::chrono::steady_clock::now();
      const bool progress_saved = note_save(began, seen, run);
      if (!from && (run.kill == Kill::after_save ? progress_saved
                                                 : program.out_so_far().find('\r') != std::string::npos))
        from = now;
      if (from && now - *from >= limit)
        break;
      ASSERT_LT(now - began, 120s) << "run " << run.tag << " never came to its kill";
    }
    run.lived = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!ended && run.kill != Kill::none) {
      const pid_t group = program.pid();
      ASSERT_EQ(::kill(-group, SIGKILL), 0);
      ended = program.wait_for(30s);
      ASSERT_TRUE(ended) << "the launcher outlived SIGKILL";
      test::wait_until([&] { return !group_alive(group); });
      ASSERT_FALSE(group_alive(group)) << "the main program outlived SIGKILL";
      run.killed = true;
    }
    ASSERT_TRUE(ended) << "run " << run.tag << " did not end";
    if (!run.killed) {
      // It finished before its kill (or it is the last run).
      ASSERT_EQ(ended->code, 0) << "run " << run.tag << ":\n" << ended->out << ended->err;
      finished = true;
    }

    std::optional<Ranges> now = recorded_done();
    ASSERT_FALSE(HasFailure()) << "after run " << run.tag << " ("
                               << (run.killed ? std::string("killed ") + kill_name(run.kill) : "ended")
                               << " after " << run.lived << " s)";
    if (run.killed && !now) {
      if (fs::exists(target()) && !fs::exists(part()) && fs::file_size(target()) == k_size) {
        finished = true; // killed after it had finished its work
      } else {
        ASSERT_FALSE(recorded.has_value()) << "the state file of run " << run.tag - 1 << " is gone";
        ++starts_over;
      }
    }
    if (now) {
      EXPECT_EQ(run.before.outside(*now), 0u) << "run " << run.tag << " left a state file that records less";
    }
    run.state_left = now.has_value();
    run.after = now.value_or(Ranges{});
    if (finished)
      run.after.add(0, k_size);
    recorded = std::move(now);
    runs.push_back(std::move(run));
  }
  ASSERT_TRUE(finished);

  EXPECT_EQ(sha256_hex(slurp(target())), sha256_hex(content_));
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_FALSE(fs::exists(state_file()));

  read_access_log(runs);
  ASSERT_FALSE(HasFatalFailure());

  std::uint64_t total_fetched = 0;
  for (const Attempt& run : runs) {
    total_fetched += run.fetched;
    const std::uint64_t lost = run.killed ? run.served.outside(run.after) : 0;
    std::cout << fmt::format(
        "run {:2} {:6} {:>5.2f} s, {:15}: fetched {:6.2f} MiB in {:2} answers; done before "
        "{:6.2f} MiB, after {:6.2f} MiB{}, {} state writes seen; lost {:6.2f} MiB (allowed {:.2f})\n",
        run.tag, run.resumed ? "resume" : "get", run.lived,
        run.killed ? fmt::format("killed {} +{:.2f} s", kill_name(run.kill), run.planned.count() / 1000.0)
                   : "ended",
        mib(run.fetched), run.requests, mib(run.before.total()), mib(run.after.total()),
        run.state_left ? "" : " (no state file)", run.saves.size(), mib(lost), mib(k_allowed_loss));

    // A resume asks only for what its state file does not record as done,
    // apart from the few bytes before each range that it compares.
    const std::uint64_t slack = static_cast<std::uint64_t>(run.requests) * k_overlap_check;
    EXPECT_LE(run.served.overlap(run.before), slack)
        << "run " << run.tag << " fetched bytes its state recorded";
    // Nor more in all than what was missing: a range cut short by a split of
    // its segment may have been sent up to a second of its rate too far.
    EXPECT_LE(run.fetched, k_size - run.before.total() + run.requests * (k_overlap_check + k_rate))
        << "run " << run.tag;
    // What a killed run fetched and its state file does not record is what
    // the next runs fetch again.
    if (run.killed) {
      EXPECT_LE(lost, k_allowed_loss)
          << "run " << run.tag << " lost more than its state saver allows; it wrote "
          << fmt::format("{}", fmt::join(run.saves, ", "));
    }
  }
  std::cout << fmt::format(
      "{} kills, {} without a state file to continue from; fetched {:.2f} MiB for a file of "
      "{:.2f} MiB\n",
      std::count_if(runs.begin(), runs.end(), [](const Attempt& r) { return r.killed; }), starts_over,
      mib(total_fetched), mib(k_size));
  for (const auto& entry : fs::directory_iterator(target().parent_path()))
    if (entry.path() != target())
      std::cout << "left beside the file: " << entry.path().filename() << "\n";
  EXPECT_GE(std::count_if(runs.begin(), runs.end(), [](const Attempt& r) { return r.killed; }), 4);
}

} // namespace
} // namespace tov::cli
