#include "crash/monitor.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "base/log.hpp"
#include "base/time_left.hpp"
#include "crash/capture.hpp"
#include "crash/dump.hpp"
#include "crash/transport.hpp"
#include "platform/dirs.hpp"
#include "platform/process_watch.hpp"

namespace tov::crash {
namespace {

auto& monitor_logger() {
  static auto instance = log::logger("tov_crash::monitor");
  return instance;
}

bool thread_of(pid_t pid, std::uint32_t thread) {
  return ::access(fmt::format("/proc/{}/task/{}", pid, thread).c_str(), F_OK) == 0;
}

// Serves one application's frames until it goes away.
void serve(int fd, pid_t parent, Handler& handler) {
  for (;;) {
    Frame frame;
    if (read_frame(fd, frame, std::nullopt) != ReadOutcome::frame)
      return;
    switch (frame.kind) {
    case static_cast<std::uint32_t>(FrameKind::ping):
      send_frame(fd, static_cast<std::uint32_t>(FrameKind::pong), nullptr, 0);
      break;
    case static_cast<std::uint32_t>(FrameKind::dump_request): {
      auto request = decode_dump_request(
          {reinterpret_cast<const std::uint8_t*>(frame.payload.data()), frame.payload.size()});
      // Only the application that connected may be dumped: a request naming
      // another process would have this monitor read a stranger's memory.
      if (!request || request->process != static_cast<std::uint32_t>(parent) ||
          !thread_of(parent, request->thread)) {
        monitor_logger()->warn(
            "crash monitor: refused a dump request that does not name the connected application");
        send_frame(fd, static_cast<std::uint32_t>(FrameKind::dump_done), nullptr, 0);
        break;
      }
      auto file = handler.create_minidump_file();
      if (file) {
        auto dump = capture_dump(*request);
        Result<std::filesystem::path> written = std::unexpected(Error("no dump"));
        if (!dump)
          written = std::unexpected(dump.error());
        else if (!write_whole(file->fd.get(), serialize_dump(*dump)) || ::fsync(file->fd.get()) != 0)
          written = std::unexpected(Error::from_errno("write"));
        else
          written = file->path;
        // The application waits for the answer, the report can wait for it:
        // it is written after the answer went out.
        send_frame(fd, static_cast<std::uint32_t>(FrameKind::dump_done), nullptr, 0);
        handler.on_minidump_created(written);
        break;
      }
      monitor_logger()->error("crash monitor: no dump file: {}", file.error().message());
      send_frame(fd, static_cast<std::uint32_t>(FrameKind::dump_done), nullptr, 0);
      break;
    }
    default:
      if (frame.kind >= static_cast<std::uint32_t>(FrameKind::first_message))
        handler.on_message(frame.kind - static_cast<std::uint32_t>(FrameKind::first_message), frame.payload);
      break;
    }
  }
}

// The parent watch: when the application has ended but its connection stays
// open (a child it forked still holds the socket), the connection is shut
// after a grace time, so the monitor does not wait for ever. The grace time
// leaves a dump or the socket's own close the time to come first.
constexpr std::chrono::seconds parent_grace{8};

struct WatchedConnection {
  std::mutex lock;
  int fd = -1; // -1 once the serving has ended
};

void watch_parent(pid_t parent, const std::shared_ptr<WatchedConnection>& connection) {
  auto opened = platform::open_process(static_cast<std::uint32_t>(parent));
  if (opened.outcome != platform::ProcessOpen::opened)
    return;
  auto watched = platform::watch_process_end(std::move(opened.handle), [connection] {
    std::this_thread::sleep_for(parent_grace);
    std::lock_guard hold(connection->lock);
    if (connection->fd >= 0) {
      monitor_logger()->warn("crash monitor: the application ended but its connection stayed open");
      ::shutdown(connection->fd, SHUT_RDWR);
    }
  });
  if (!watched)
    monitor_logger()->warn("crash monitor: no parent watch: {}", watched.error().message());
}

} // namespace

std::string dump_file_stem(CrashKind kind, std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return fmt::format("{}-{}", text, kind_name(kind));
}

Result<DumpFile> create_dump_file(const std::filesystem::path& folder, const std::string& stem,
                                  std::string_view extension) {
  TRY(platform::create_private_dirs(folder));
  for (int n = 1; n < 1000; ++n) {
    auto path =
        folder / (n == 1 ? fmt::format("{}{}", stem, extension) : fmt::format("{}-{}{}", stem, n, extension));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
      return DumpFile{platform::UniqueFd(fd), path};
    if (errno != EEXIST)
      return std::unexpected(Error::from_errno("open"));
  }
  return std::unexpected(Error::from_errno(EEXIST, "open"));
}

Handler::Handler(std::filesystem::path data_dir, std::function<void(MonitorEvent)> send)
    : crashes_(std::move(data_dir) / "crashes"), send_(std::move(send)) {}

void Handler::on_message(std::uint32_t kind, std::string_view payload) {
  {
    std::lock_guard lock(context_lock_);
    auto message = static_cast<MessageKind>(kind);
    switch (message) {
    case MessageKind::session:
      context_.session = read_record(message, payload);
      break;
    case MessageKind::panic:
      context_.panic = read_record(message, payload);
      break;
    case MessageKind::freeze:
      context_.freeze = read_record(message, payload);
      context_.recovered = false;
      context_.freeze_pending = true;
      break;
    case MessageKind::recovered:
      context_.recovered = true;
      break;
    case MessageKind::closing:
      context_.closing = true;
      break;
    case MessageKind::app_state:
      context_.app_state = read_record(message, payload);
      break;
    default:
      return;
    }
  }
  if (kind == static_cast<std::uint32_t>(MessageKind::recovered))
    send_event(RecoveredEvent{});
}

Result<DumpFile> Handler::create_minidump_file() {
  auto kind = dump_kind(context_snapshot());
  return create_dump_file(crashes_, dump_file_stem(kind, std::chrono::system_clock::now()));
}

void Handler::on_minidump_created(const Result<std::filesystem::path>& written) {
  CrashContext copy = context_snapshot();
  CrashKind kind = dump_kind(copy);
  {
    std::lock_guard lock(context_lock_);
    context_.freeze_pending = false;
  }
  if (written) {
    monitor_logger()->info("crash monitor: {} dump at {}", kind_name(kind), written->string());
    send_event(DumpWritten{std::move(copy), *written, kind});
  } else {
    monitor_logger()->error("crash monitor: the dump failed: {}", written.error().message());
    send_event(DumpFailed{std::move(copy), written.error().message(), kind});
  }
  std::lock_guard lock(context_lock_);
  context_.panic.reset();
}

bool Handler::on_client_gone(std::size_t still_connected) {
  if (still_connected > 0)
    return true;
  CrashContext copy = context_snapshot();
  bool closing = copy.closing;
  send_event(ClientGone{std::move(copy), closing});
  return false;
}

CrashContext Handler::context_snapshot() const {
  std::lock_guard lock(context_lock_);
  return context_;
}

void Handler::send_event(MonitorEvent event) {
  std::lock_guard lock(send_lock_);
  if (send_)
    send_(std::move(event));
}

Result<void> run_monitor(const MonitorOptions& options, std::function<void(MonitorEvent)> events) {
  auto listener = TRY(listen_at(options.socket));
  Handler handler(options.data_dir, std::move(events));
  auto deadline = std::chrono::steady_clock::now() + options.connect_limit;
  for (;;) {
    const int left = milliseconds_left(deadline);
    if (left == 0) {
      ::unlink(options.socket.c_str());
      return std::unexpected(Error("the application never connected"));
    }
    pollfd pfd{listener.get(), POLLIN, 0};
    int ready = ::poll(&pfd, 1, left);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      continue;
    platform::UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client)
      continue;
    if (!peer_is(client.get(), options.parent)) {
      monitor_logger()->warn("crash monitor: refused a connection from another process");
      continue;
    }
    // One application per monitor: nobody else gets in once it is here.
    listener.reset();
    ::unlink(options.socket.c_str());
    auto connection = std::make_shared<WatchedConnection>();
    connection->fd = client.get();
    watch_parent(options.parent, connection);
    serve(client.get(), options.parent, handler);
    {
      std::lock_guard hold(connection->lock);
      connection->fd = -1;
    }
    handler.on_client_gone(0);
    return {};
  }
}

} // namespace tov::crash
