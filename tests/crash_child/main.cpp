// A program that crashes on purpose under a real crash monitor, for the crash
// tests: tov_crash_child MODE DATA_DIR MONITOR_PROGRAM
//
// Modes: null (a null pointer written), abort, raise (SIGSEGV sent to
// itself), anonymous-code (an invalid instruction in code of no file),
// overflow (endless recursion), thread (a null pointer written in a second
// thread), hang (the UI thread stops answering and the hang watch asks for a
// dump), null-on-usr1 (as null, once SIGUSR1 arrives), quiet (connects and
// waits to be killed),
// leave-holder (ends, leaving a forked process that holds the connection). Before crashing it prints "ready".
//
// The places it crashes at are marked "crash-line: NAME" so that the tests
// find their line numbers in this file.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/core/health/hang_watch.hpp"
#include "crash/client.hpp"
#include "platform/thread_usage.hpp"

// Not an anonymous namespace: the crash signatures name the place by its
// namespace.
namespace tov::crash_child {

volatile int* volatile nowhere = nullptr;
std::atomic<int> depth{0};

// The sanitizers would report these themselves before the signal arrives;
// the handler under test must see the plain signal.
__attribute__((noinline, no_sanitize("undefined", "address"))) void write_through_null(int value) {
  *nowhere = value; // crash-line: null
}

__attribute__((noinline)) void give_up() {
  std::abort(); // crash-line: abort
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline, no_sanitize("undefined", "address"))) int recurse_forever(int level) {
  volatile char pad[256];
  pad[level % 256] = static_cast<char>(level);
  depth.store(level, std::memory_order_relaxed);
  return recurse_forever(level + 1) + pad[0]; // crash-line: overflow
}

__attribute__((noinline)) void worker_body() {
  write_through_null(7);
}

__attribute__((noinline)) void spin_in_frame(std::atomic<bool>& forever) {
  while (forever.load(std::memory_order_relaxed)) { // crash-line: hang
  }
}

int run_hang(const tov::crash::CrashClient& client) {
  tov::app::FrameBeat beat;
  beat.ui_thread.store(static_cast<std::uint32_t>(::syscall(SYS_gettid)));
  tov::app::HangWatchHooks hooks;
  // The watch's clock runs 40 times faster, so its 8 s limit passes in
  // 200 ms of the test's time.
  auto start = std::chrono::steady_clock::now();
  hooks.now_ms = [start] {
    auto real =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return std::uint64_t(100000 + real.count() * 40);
  };
  // Its processor-time samples on the same scale, so a thread that spins
  // all along is seen to.
  hooks.sample = [](std::uint32_t thread) {
    tov::app::BusySample sample;
    if (auto usage = tov::platform::thread_usage(static_cast<pid_t>(thread)))
      sample = {1, usage->page_faults.value_or(0), usage->cpu_ms * 40};
    return sample;
  };
  std::atomic<bool> dumped{false};
  hooks.send = [&client](std::uint8_t kind, std::string payload) {
    tov::crash::send_message(client, static_cast<tov::crash::MessageKind>(kind - 4), payload);
  };
  hooks.ping = [&client] { return tov::crash::ping(client); };
  hooks.request_dump = [&client, &dumped] {
    tov::crash::request_dump_here(client);
    dumped.store(true);
  };
  auto watch = tov::app::start_hang_watch(beat, hooks, std::chrono::milliseconds(20));
  if (!watch)
    return 1;
  tov::app::mark_step_start(beat, tov::app::FrameStep::ui, hooks.now_ms());
  std::atomic<bool> forever{true};
  std::thread stopper([&] {
    while (!dumped.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    forever.store(false);
  });
  spin_in_frame(forever);
  stopper.join();
  return 3;
}

// The page after the program file's below: code of no file (as a JIT's)
// runs there in the mode anonymous-code.
char* anonymous_code_page = nullptr;

// As a program's fonts are: a data file mapped whole at two places, with a
// program file mapped between them. Neither is a library the process runs.
void map_a_file_twice_around_a_program(const std::filesystem::path& data, const char* program) {
  const auto file = data / "mapped.bin";
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int other = ::open(program, O_RDONLY | O_CLOEXEC);
  constexpr std::size_t span = 0x30000;
  void* reserved = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (fd < 0 || other < 0 || ::ftruncate(fd, 8192) != 0 || reserved == MAP_FAILED) {
    ::close(fd);
    ::close(other);
    return;
  }
  auto* at = static_cast<char*>(reserved);
  (void)::mmap(at, 8192, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
  (void)::mmap(at + 0x10000, 4096, PROT_READ, MAP_PRIVATE | MAP_FIXED, other, 0);
  (void)::mmap(at + 0x20000, 8192, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
  void* code =
      ::mmap(at + 0x11000, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (code != MAP_FAILED) {
    // ud2: an invalid instruction, the crash.
    static constexpr unsigned char invalid[] = {0x0f, 0x0b};
    std::memcpy(code, invalid, sizeof invalid);
    if (::mprotect(code, 4096, PROT_READ | PROT_EXEC) == 0)
      anonymous_code_page = static_cast<char*>(code);
  }
  ::close(fd);
  ::close(other);
}

} // namespace tov::crash_child

using namespace tov::crash_child;

int main(int argc, char** argv) {
  // Blocked from the start, so a signal sent once "ready" is out waits for sigwait.
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
  if (argc < 4) {
    std::fputs("usage: tov_crash_child MODE DATA_DIR MONITOR_PROGRAM\n", stderr);
    return 2;
  }
  std::string_view mode = argv[1];
  std::filesystem::path data = argv[2];
  // The monitor is a sanitizer build of the whole program, on a machine
  // running the rest of the suite: give it longer than a user's start.
  auto client = tov::crash::start_monitor(argv[3], data, std::chrono::seconds(30));
  if (!client) {
    std::fputs("no monitor\n", stderr);
    return 4;
  }
  if (!tov::crash::install_crash_handler(*client, data / "crashes" / "unreported"))
    return 5;
  const char* home = std::getenv("HOME");
  auto session =
      fmt::format(R"({{"version":"0.5.2","commit":"unknown","install":"Built from source","os":"Linux",)"
                  R"("os_version":"test","arch":"x86_64","language":"en","dark":false,"pid":{},)"
                  R"("exe":"{}/bin/tolvane","started":{}}})",
                  ::getpid(), home ? home : "", std::time(nullptr) - 75);
  tov::crash::send_message(*client, tov::crash::MessageKind::session, session);
  map_a_file_twice_around_a_program(data, argv[3]);
  std::printf("ready %d\n", client->monitor_pid());
  std::fflush(stdout);
  if (mode == "null")
    write_through_null(1);
  else if (mode == "abort")
    give_up();
  else if (mode == "raise")
    std::raise(SIGSEGV);
  else if (mode == "anonymous-code" && anonymous_code_page != nullptr)
    reinterpret_cast<void (*)()>(anonymous_code_page)();
  else if (mode == "overflow")
    return recurse_forever(0);
  else if (mode == "thread") {
    std::thread worker(worker_body);
    worker.join();
  } else if (mode == "hang")
    return run_hang(*client);
  else if (mode == "null-on-usr1") {
    // Crashes once the test has done something to the monitor.
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGUSR1);
    int got = 0;
    sigwait(&wanted, &got);
    write_through_null(2);
  } else if (mode == "quiet")
    for (;;)
      ::pause();
  else if (mode == "leave-holder") {
    // Ends, leaving a process behind that still holds the monitor's
    // connection (a fork without exec keeps every descriptor).
    pid_t holder = ::fork();
    if (holder == 0)
      for (;;)
        ::pause();
    std::printf("holder %d\n", holder);
    std::fflush(stdout);
    return 6;
  }
  return 0;
}
