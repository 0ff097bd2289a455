// The link between the application and its crash monitor: where the socket
// lives, who may connect at either end, which process a dump may name, and
// that a dead or stuck monitor never holds the application.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "base/log.hpp"
#include "crash/client.hpp"
#include "crash/transport.hpp"
#include "crash_child.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"

namespace tov::crash {
namespace {

using namespace std::chrono_literals;

// Sets or unsets an environment variable for one test.
using ScopedEnv = tov::test::EnvGuard;

TEST(MonitorSocket, LivesInTheRuntimeFolderElseInAPrivateFolderOfTheData) {
  test::CrashFolders folders;
  {
    // Guarded in its own block, so the variable is restored before the second half unsets it.
    ScopedEnv runtime("XDG_RUNTIME_DIR", folders.runtime.path().c_str());
    // The number only goes into the socket's name; no process with that id is needed.
    auto path = monitor_socket_path(folders.data.path(), 1234);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folders.runtime / "tov-crash-1234.sock");
  }
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  // A folder someone left open to others is closed again.
  std::filesystem::create_directory(folders.data / "run");
  ::chmod((folders.data / "run").c_str(), 0755);
  auto path = monitor_socket_path(folders.data.path(), 1234);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, folders.data / "run" / "tov-crash-1234.sock");
  // The folder existed with 0755, so the mode must have been tightened on an existing folder and
  // not just set on creation.
  EXPECT_EQ(test::mode_of(folders.data / "run"), 0700u);

  // Creates the socket file at the path. It has to be open to its owner alone, even inside a
  // private folder.
  auto listener = listen_at(*path);
  ASSERT_TRUE(listener);
  EXPECT_EQ(test::mode_of(*path) & 0777, 0600u);
}

// Connections wait for the monitor to take them: a hundred of them stand in
// line at once, none refused for a short queue.
TEST(MonitorSocket, AHundredConnectionsWaitTheirTurn) {
  test::CrashFolders folders;
  const std::filesystem::path path = folders.runtime / "tov-crash-2.sock";
  // Nothing in this test accepts a connection, so the queue only grows.
  auto listener = listen_at(path);
  ASSERT_TRUE(listener);
  auto address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator. The structure was zeroed and the last byte is left out, so the path
  // still ends in a zero.
  path.native().copy(address.sun_path, sizeof address.sun_path - 1);
  // Holds the client ends open, so that all hundred connections stand at the same time.
  std::vector<platform::UniqueFd> waiting;
  for (int i = 0; i < 100; ++i) {
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ASSERT_TRUE(fd);
    // Non-blocking: a full queue answers EAGAIN at once instead of waiting.
    ASSERT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << "connection " << i << ": " << std::strerror(errno);
    waiting.push_back(std::move(fd));
  }
}

struct SocketPathCase {
  const char* name;
  // What is at the path before the monitor listens there.
  std::function<void(const std::filesystem::path& path, std::vector<platform::UniqueFd>& keep)> place;
  // Whether listen_at is expected to succeed and take over the path.
  bool listens;
};

// Only an empty path or a socket nobody answers on may be taken over. In the other cases listen_at
// must fail and leave things alone, even where a symlink leads to a stale socket that would be
// replaced if named directly.
TEST(MonitorSocket, ListeningReplacesOnlyAStaleSocketOfOurs) {
  namespace fs = std::filesystem;
  auto socket_left_by_a_dead_monitor = [](const fs::path& path, auto&) {
    // The descriptor closes when the lambda returns, but the socket file stays on disk, just as
    // after a monitor that died.
    auto old = listen_at(path);
    ASSERT_TRUE(old); // closed at once: nobody answers on it any more
  };
  const SocketPathCase cases[] = {
      {"nothing there", [](const fs::path&, auto&) {}, true},
      {"stale socket", socket_left_by_a_dead_monitor, true},
      {"regular file", [](const fs::path& path, auto&) { std::ofstream(path) << "keep me"; }, false},
      {"folder", [](const fs::path& path, auto&) { fs::create_directory(path); }, false},
      {"symlink to a stale socket",
       [&](const fs::path& path, auto& keep) {
         socket_left_by_a_dead_monitor(path.string() + ".real", keep);
         fs::create_symlink(path.string() + ".real", path);
       },
       false},
      {"symlink to a file elsewhere",
       [](const fs::path& path, auto&) {
         std::ofstream(path.string() + ".target") << "keep me";
         fs::create_symlink(path.string() + ".target", path);
       },
       false},
      {"live socket",
       [](const fs::path& path, auto& keep) {
         auto live = listen_at(path);
         ASSERT_TRUE(live);
         // Keeps the listening descriptor open beyond the lambda. Otherwise this case would turn
         // into the stale one.
         keep.push_back(std::move(*live));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CrashFolders folders;
    const fs::path path = folders.runtime / "tov-crash-1.sock";
    std::vector<platform::UniqueFd> keep;
    c.place(path, keep);
    std::error_code ec;
    // Looks at the link itself and not at its target. The error_code form lets the empty path pass
    // without an exception.
    const auto before = fs::symlink_status(path, ec).type();
    const std::string target_before =
        fs::is_symlink(fs::symlink_status(path, ec)) ? fs::read_symlink(path).string() : "";

    auto listener = listen_at(path);
    EXPECT_EQ(bool(listener), c.listens) << (listener ? "" : listener.error().message());
    if (c.listens) {
      EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::socket);
      // A socket file alone proves little, as a stale one looks the same, so a connection is
      // tried.
      EXPECT_TRUE(connect_to(path)) << "the new socket answers";
      continue;
    }
    // Whatever was there is left as it was.
    EXPECT_EQ(fs::symlink_status(path, ec).type(), before);
    if (before == fs::file_type::symlink) {
      EXPECT_EQ(fs::read_symlink(path).string(), target_before);
    }
    if (before == fs::file_type::regular) {
      // For a plain file the content counts too: a file deleted and made anew would have the right
      // type but not the text.
      std::ifstream in(path);
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, "keep me");
    }
    // Only the live case puts something in keep, so only there must a connection still succeed.
    if (!keep.empty()) {
      EXPECT_TRUE(connect_to(path)) << "the live monitor still answers";
    }
  }
}

// A monitor started by the test for the process `parent`.
struct MonitorUnderTest {
  // The order of the members matters: the socket path is built from the folders and the program's
  // arguments from both. Destruction runs the other way, so the program goes before the folders it
  // uses.
  test::CrashFolders folders;
  std::filesystem::path socket = folders.runtime / "monitor.sock";
  test::RunningProgram program;

  explicit MonitorUnderTest(pid_t parent)
      : program(test::start_program({TOV_CRASH_MONITOR, "--crash-monitor", socket.string(), "--data",
                                     folders.data.path().string(), "--parent", std::to_string(parent)})) {}

  // Retries for up to five seconds, because the monitor needs time to start before it listens. The
  // descriptor is invalid if it never did, so callers check it first.
  platform::UniqueFd connect() {
    platform::UniqueFd fd;
    test::wait_until(
        [&] {
          auto connected = connect_to(socket);
          if (connected)
            fd = std::move(*connected);
          return fd.valid();
        },
        5s);
    return fd;
  }
};

// Sends a ping without payload and waits up to five seconds. A failed send, a closed connection,
// silence and a frame of another kind all count as no pong.
bool pong_from(int fd) {
  if (!send_frame(fd, static_cast<std::uint32_t>(FrameKind::ping), nullptr, 0))
    return false;
  Frame frame;
  return read_frame(fd, frame, 5000ms) == ReadOutcome::frame &&
         frame.kind == static_cast<std::uint32_t>(FrameKind::pong);
}

TEST(MonitorSocket, TheMonitorServesOnlyTheProcessItWatches) {
  // Watching another process: the test's connection is dropped unanswered.
  auto other = test::start_program({"/bin/sleep", "30"});
  MonitorUnderTest stranger(other.pid());
  // Connecting succeeds even here, since the kernel completes it before the monitor has looked at
  // the peer. The refusal shows only in the missing pong.
  auto refused = stranger.connect();
  ASSERT_TRUE(refused.valid());
  EXPECT_FALSE(pong_from(refused.get()));

  // The counterpart: the same test process connects, but now it is the watched one, so the
  // difference lies in --parent alone.
  MonitorUnderTest own(::getpid());
  auto accepted = own.connect();
  ASSERT_TRUE(accepted.valid());
  EXPECT_TRUE(pong_from(accepted.get()));
}

// The connection itself is legitimate here, so the monitor must check the ids inside each request
// as well. The second request names the right process with a thread that belongs to another.
TEST(MonitorSocket, ADumpRequestMayOnlyNameTheConnectedProcess) {
  auto other = test::start_program({"/bin/sleep", "30"});
  MonitorUnderTest monitor(::getpid());
  auto fd = monitor.connect();
  ASSERT_TRUE(fd.valid());
  struct Request {
    std::uint32_t process;
    std::uint32_t thread;
  };
  const Request requests[] = {
      {static_cast<std::uint32_t>(other.pid()), static_cast<std::uint32_t>(other.pid())}, // another process
      {static_cast<std::uint32_t>(::getpid()), static_cast<std::uint32_t>(other.pid())},  // a thread not ours
  };
  for (const auto& r : requests) {
    DumpRequest request{0, r.process, r.thread, SIGSEGV};
    auto payload = encode_dump_request(request);
    ASSERT_TRUE(send_frame(fd.get(), static_cast<std::uint32_t>(FrameKind::dump_request), payload.data(),
                           payload.size()));
    Frame answer;
    // Both requests use one connection, so the first refusal must neither close it nor leave it
    // without an answer.
    ASSERT_EQ(read_frame(fd.get(), answer, 5000ms), ReadOutcome::frame);
    EXPECT_EQ(answer.kind, static_cast<std::uint32_t>(FrameKind::dump_done));
  }
  // The answer is dump_done even for a refused request, so only the absence of a dump file shows
  // that nothing was written.
  EXPECT_TRUE(test::files_in(monitor.folders.data / "crashes", ".dmp").empty());
}

TEST(MonitorSocket, TheApplicationRefusesAListenerThatIsNotItsMonitor) {
  test::CrashFolders folders;
  // Both monitor_socket_path here and start_monitor below depend on this variable, so they arrive
  // at the same path.
  ScopedEnv runtime("XDG_RUNTIME_DIR", folders.runtime.path().c_str());
  auto path = monitor_socket_path(folders.data.path(), ::getpid());
  ASSERT_TRUE(path);
  // Someone took the socket's name first; the monitor itself cannot listen.
  auto squatter = listen_at(*path);
  ASSERT_TRUE(squatter);
  // The sleep program never listens, so the only one to answer at the path is this test process.
  // It runs under the same user as the application, so a check of the user alone would let it
  // through.
  auto client = start_monitor("/bin/sleep", folders.data.path());
  EXPECT_EQ(client, nullptr);
}

// A monitor standing in for ours: it listens where the application looks,
// answers pings, and answers a dump request with a frame of `answer_kind`
// (none: it closes the connection).
std::filesystem::path answering_monitor(const std::filesystem::path& folder, std::optional<int> answer_kind) {
  // Lies in the data folder of the case and is removed along with it.
  std::filesystem::path script = folder / "monitor.py";
  // A frame starts with two little-endian 32-bit numbers, kind and payload size. The script reads
  // a payload only to stay in step, answers kind 2 with kind 3 and treats kind 0 as the dump
  // request. read() loops because recv may return fewer bytes than asked for. The socket path is
  // argv[2], after the --crash-monitor switch. The temporary stream closes at the end of the
  // statement, so the script is complete before anyone runs it.
  std::ofstream(script) << "#!/usr/bin/env python3\n"
                           "import socket, struct, sys\n"
                           "server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                           "server.bind(sys.argv[2])\n"
                           "server.listen(1)\n"
                           "peer, _ = server.accept()\n"
                           "def read(n):\n"
                           "    data = b''\n"
                           "    while len(data) < n:\n"
                           "        more = peer.recv(n - len(data))\n"
                           "        if not more:\n"
                           "            sys.exit(0)\n"
                           "        data += more\n"
                           "    return data\n"
                           "while True:\n"
                           "    kind, size = struct.unpack('<II', read(8))\n"
                           "    if size:\n"
                           "        read(size)\n"
                           "    if kind == 2:\n"
                           "        peer.sendall(struct.pack('<II', 3, 0))\n"
                           "    elif kind == 0:\n"
                        << (answer_kind ? fmt::format("        peer.sendall(struct.pack('<II', {}, 0))\n",
                                                      *answer_kind)
                                        : std::string("        peer.close()\n        sys.exit(0)\n"));
  ::chmod(script.c_str(), 0755);
  return script;
}

// Only kind 1 counts as a finished dump. Every other answer, and a connection closed without one,
// must make request_dump_here return false and leave a warning in the log.
TEST(MonitorSocket, ADumpAnswerOfAnotherKindIsToldAsAnInvalidResponse) {
  struct Case {
    const char* name;
    std::optional<int> answer;
    bool handled;
  } cases[] = {
      {"done", 1, true}, {"pong", 3, false}, {"a context kind", 10, false}, {"closed", std::nullopt, false}};
  auto logger = log::logger("tov_crash::client");
  // Keeps the last 16 formatted lines in memory, so the test can read the client's messages
  // without a log file.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  auto level = logger->level();
  // The logger is shared by name with the client code, so an extra sink here sees what the client
  // logs. It is taken off again at the end, and the level put back, for the tests that follow in
  // this process.
  logger->sinks().push_back(sink);
  logger->set_level(spdlog::level::warn);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CrashFolders folders;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folders.runtime.path().c_str());
    auto client = start_monitor(answering_monitor(folders.data.path(), c.answer), folders.data.path());
    ASSERT_NE(client, nullptr);
    // Shows that the connection works before the dump request, so a failure below comes from the
    // answer and not from a bad start.
    ASSERT_TRUE(ping(*client));
    // The sink is shared by all cases, so only lines after this count belong to the request. This
    // works while the ring is not yet full: at 16 lines the count would stop growing and new lines
    // would be missed.
    std::size_t before = sink->last_formatted().size();
    EXPECT_EQ(request_dump_here(*client), c.handled);
    auto lines = sink->last_formatted();
    bool told = std::any_of(lines.begin() + std::ptrdiff_t(before), lines.end(), [](const std::string& line) {
      return line.find("received invalid response to crash") != std::string::npos;
    });
    // The message must be there exactly when the dump failed, so a success may not log it either.
    EXPECT_EQ(told, !c.handled);
  }
  logger->sinks().pop_back();
  logger->set_level(level);
}

struct StuckCase {
  const char* name;
  // SIGKILL closes the monitor's end, which the application can notice at once. SIGSTOP leaves the
  // connection open but silent, so only a time limit gets the application out of the wait.
  int signal; // what the test does to the monitor before the crash
};

TEST(MonitorSocket, ADeadOrStuckMonitorStillLetsTheCrashEndTheProgramAndLeavesANote) {
  const StuckCase cases[] = {{"killed", SIGKILL}, {"stuck", SIGSTOP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CrashFolders folders;
    auto child = test::start_crash_child("null-on-usr1", folders);
    pid_t monitor = 0;
    // The crash may only be triggered once the child has reported its monitor; before that there
    // is no id to signal.
    ASSERT_TRUE(test::wait_until([&] { return child.out_so_far().starts_with("ready "); }, 10s))
        << child.err_so_far();
    // Skips the six characters of "ready ", so "ready 4321" gives 4321. Text that is not a number
    // gives 0 and fails the next check.
    monitor = std::atoi(child.out_so_far().c_str() + 6);
    ASSERT_GT(monitor, 0);
    ::kill(monitor, c.signal);
    auto start = std::chrono::steady_clock::now();
    ::kill(child.pid(), SIGUSR1);
    auto run = child.wait_for(15s);
    auto took = std::chrono::steady_clock::now() - start;
    ::kill(monitor, SIGKILL);
    // Checked after the monitor has been killed, so a failure here does not leave a stopped
    // monitor behind.
    ASSERT_TRUE(run) << "the crash did not end the program";
    // SIGSEGV is 11 on Linux, so the expected code is 139: the crash still ends the program as a
    // crash and not as a normal exit.
    EXPECT_EQ(run->code, 128 + SIGSEGV);
    // The application may use up its whole limit for the dump, here with three seconds to spare
    // for starting and ending.
    EXPECT_LT(took, std::chrono::milliseconds(dump_limit_ms) + 3s);
    EXPECT_TRUE(test::files_in(folders.data / "crashes", ".dmp").empty());
    // No dump exists in either case, so this note is the only trace of the crash. Taking it also
    // removes the file, as the last check confirms.
    auto note = take_crash_note(folders.data / "crashes" / "unreported");
    EXPECT_EQ(note, "signal 11");
    EXPECT_FALSE(std::filesystem::exists(folders.data / "crashes" / "unreported"));
  }
}

TEST(MonitorSocket, TheMonitorEndsWithItsApplicationEvenWhenAnotherProcessHoldsTheConnection) {
  test::CrashFolders folders;
  auto child = test::start_crash_child("leave-holder", folders);
  auto run = child.wait_for(30s);
  ASSERT_TRUE(run);
  // Code 6 is the exit the child is expected to make by itself. Any other code means that it never
  // got to leave the holder behind.
  ASSERT_EQ(run->code, 6) << run->err;
  pid_t monitor = std::atoi(run->out.c_str() + 6);
  auto holder_at = run->out.find("holder ");
  ASSERT_NE(holder_at, std::string::npos) << run->out;
  // Skips the seven characters of "holder " to reach the id of the process that keeps the
  // connection open.
  pid_t holder = std::atoi(run->out.c_str() + holder_at + 7);
  ASSERT_GT(monitor, 0);
  ASSERT_GT(holder, 0);
  // The application introduced itself and went without closing: the report
  // of an unexpected end, once the monitor gave up on the connection.
  bool ended = test::wait_until(
      [&] {
        // In /proc/<id>/stat the state follows the closing bracket of the program name, so ") Z"
        // is a zombie: ended but not yet collected. An empty text means the process is gone
        // altogether.
        auto stat = test::read_file(fmt::format("/proc/{}/stat", monitor));
        return stat.empty() || stat.find(") Z") != std::string::npos;
      },
      60s);
  ::kill(holder, SIGKILL);
  // The holder was killed only after the wait, so the monitor cannot have ended because the
  // connection closed. Killing it before this check also keeps it from outliving a failed test.
  ASSERT_TRUE(ended) << "the monitor waited on the held connection";
  auto reports = test::files_in(folders.data / "crashes", ".txt");
  // Exactly one report: neither a missing nor a doubled one will do.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].stem().string().ends_with("-exit")) << reports[0];
  // Shows that the monitor ended for the expected reason, by giving up on a connection that was
  // still open.
  EXPECT_NE(test::read_file(folders.data / "logs" / "monitor.log").find("its connection stayed open"),
            std::string::npos);
}

} // namespace
} // namespace tov::crash
