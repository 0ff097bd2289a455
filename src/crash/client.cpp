#include "crash/client.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "base/log.hpp"
#include "crash/exception_record.hpp"
#include "platform/dirs.hpp"

namespace tov::crash {
namespace {

auto& logger() {
  static auto instance = log::logger("tov_crash::client");
  return instance;
}

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t signal_stack_size = 128 * 1024;

// The crash handler's state: set once at installation, read in the handler.
std::atomic<int> handler_socket{-1};
// 0 free, 1 a dump is being taken, 2 the dump of this end was taken: the
// fatal signal that follows (the abort after a panic) only ends the process.
std::atomic<int> dump_claimed{0};
constexpr int claim_free = 0, claim_taking = 1, claim_final = 2;
ExceptionRecord record;
char note_path[4096];

pid_t thread_id() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

void sleep_ms(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Sends the request for the record just filled and waits for the answer.
bool ask_for_dump(int fd, std::uint32_t code) {
  DumpRequest request;
  request.exception = reinterpret_cast<std::uint64_t>(&record);
  request.process = static_cast<std::uint32_t>(::getpid());
  request.thread = static_cast<std::uint32_t>(thread_id());
  request.code = code;
  auto payload = encode_dump_request(request);
  if (!send_frame(fd, static_cast<std::uint32_t>(FrameKind::dump_request), payload.data(), payload.size()))
    return false;
  auto answer = read_header_bounded(fd, dump_limit_ms);
  return answer && *answer == static_cast<std::uint32_t>(FrameKind::dump_done);
}

void write_note(int signal) {
  if (note_path[0] == '\0')
    return;
  int fd = ::open(note_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  // "signal NN\n" without formatting calls that are not async-signal-safe.
  char text[] = "signal   \n";
  text[7] = static_cast<char>('0' + (signal / 10) % 10);
  text[8] = static_cast<char>('0' + signal % 10);
  ssize_t ignored = ::write(fd, text, sizeof text - 1);
  (void)ignored;
  ::close(fd);
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
  int saved = errno;
  int fd = handler_socket.load();
  if (dump_claimed.load() == claim_final) {
    // Dumped already, on purpose, just before this end.
  } else if (fd >= 0 && dump_claimed.exchange(claim_taking) == claim_free) {
    record.magic = exception_record_magic;
    std::memcpy(&record.info, info, sizeof record.info);
    std::memcpy(static_cast<void*>(&record.context), context, sizeof record.context);
    if (!ask_for_dump(fd, static_cast<std::uint32_t>(signal)))
      write_note(signal);
  } else if (fd >= 0) {
    // Another thread is being dumped: give it the time its dump may take,
    // then end the process all the same.
    sleep_ms(dump_limit_ms);
  }
  // Ends the process as the signal would have without us.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  errno = saved;
}

} // namespace

std::unique_ptr<CrashClient> start_monitor(const std::filesystem::path& monitor_program,
                                           const std::filesystem::path& data_dir,
                                           std::chrono::milliseconds limit) {
  pid_t self = ::getpid();
  auto path = monitor_socket_path(data_dir, self);
  if (!path) {
    logger()->warn("crash monitor didn't start: {}", path.error().message());
    return nullptr;
  }
  auto monitor =
      platform::start_detached(monitor_program, {"--crash-monitor", path->string(), "--data",
                                                 data_dir.string(), "--parent", std::to_string(self)});
  if (!monitor) {
    logger()->warn("crash monitor didn't start: {}", monitor.error().message());
    return nullptr;
  }
  // Where Yama allows tracing only by ancestors, name the monitor.
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(monitor->pid), 0, 0, 0);

  auto stop_monitor = [&] {
    ::kill(monitor->pid, SIGKILL);
    if (monitor->handle) {
      pollfd pfd{monitor->handle.get(), POLLIN, 0};
      ::poll(&pfd, 1, 1000);
    }
  };
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto socket = connect_to(*path);
    if (socket) {
      // Someone else listening at our name is not our monitor.
      if (!peer_is(socket->get(), monitor->pid)) {
        logger()->warn("crash monitor didn't answer: another process listens at {}", path->string());
        stop_monitor();
        return nullptr;
      }
      logger()->info("crash monitor {} listening", monitor->pid);
      return std::make_unique<CrashClient>(std::move(*socket), std::move(*monitor));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      logger()->warn("crash monitor didn't answer: {}", socket.error().message());
      stop_monitor();
      return nullptr;
    }
    if (platform::has_ended(*monitor)) {
      logger()->warn("crash monitor exited before it listened");
      return nullptr;
    }
    std::this_thread::sleep_for(connect_retry);
  }
}

void send_message(const CrashClient& client, MessageKind kind, std::string_view payload) {
  auto frame_kind = static_cast<std::uint32_t>(FrameKind::first_message) + static_cast<std::uint32_t>(kind);
  send_frame(client.socket(), frame_kind, payload.data(), payload.size());
}

bool ping(const CrashClient& client) {
  if (!send_frame(client.socket(), static_cast<std::uint32_t>(FrameKind::ping), nullptr, 0))
    return false;
  auto answer = read_header_bounded(client.socket(), ping_limit_ms);
  if (!answer || *answer != static_cast<std::uint32_t>(FrameKind::pong)) {
    logger()->warn("received invalid response to ping");
    return false;
  }
  return true;
}

bool request_dump_here(const CrashClient& client, DumpEnd end) {
  int free = claim_free;
  if (!dump_claimed.compare_exchange_strong(free, claim_taking))
    return false;
  record.magic = exception_record_magic;
  std::memset(&record.info, 0, sizeof record.info);
  ::getcontext(&record.context);
  bool answered = ask_for_dump(client.socket(), requested_dump_code);
  if (!answered)
    logger()->warn("received invalid response to crash");
  // The end that follows takes no dump of its own, so it is told here when
  // the monitor did not answer.
  if (!answered && end == DumpEnd::process_ends)
    write_note(SIGABRT);
  dump_claimed.store(end == DumpEnd::process_ends ? claim_final : claim_free);
  return answered;
}

void add_thread_signal_stack() {
  // Kept for the process's life (a thread's stack of its own is never freed
  // while it might still be on it), and listed, so that leak checks see it
  // still in use.
  static std::mutex lock;
  static auto* stacks = new std::vector<char*>;
  char* memory = new char[signal_stack_size];
  {
    std::lock_guard hold(lock);
    stacks->push_back(memory);
  }
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = signal_stack_size;
  ::sigaltstack(&stack, nullptr);
}

bool install_crash_handler(const CrashClient& client, const std::filesystem::path& note) {
  // The note is written from the handler, which can create no folder.
  if (!platform::create_private_dirs(note.parent_path()))
    logger()->warn("crash handler: no folder for its note at {}", note.parent_path().string());
  const std::string& text = note.native();
  if (text.size() < sizeof note_path)
    std::memcpy(note_path, text.c_str(), text.size() + 1);
  add_thread_signal_stack();
  handler_socket.store(client.socket());
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : fatal_signals)
    if (::sigaction(signal, &action, nullptr) != 0) {
      logger()->warn("crash handler not attached: {}", std::strerror(errno));
      return false;
    }
  return true;
}

std::optional<std::string> take_crash_note(const std::filesystem::path& note) {
  std::ifstream in(note, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ec;
  std::filesystem::remove(note, ec);
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

} // namespace tov::crash
