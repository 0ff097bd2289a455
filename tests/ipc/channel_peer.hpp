#pragma once
// Test side of the automation channel: the application stood in for by a
// thread that takes requests off the automation queue when woken, records
// them and answers questions, and a raw loopback peer.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "ipc/server.hpp"
#include "platform/unique_fd.hpp"
#include "support/latch.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace tov::ipc::test {

class FakeApplication {
public:
  // `answer` goes to every question and "ok" to every other request;
  // nothing: every request is left unanswered.
  explicit FakeApplication(std::optional<std::string> answer = "{\"fake\":true}")
      : answer_(std::move(answer)) {
    auto queue = make_automation_queue();
    sender_ = std::move(queue.sender);
    worker_ = std::thread([this, receiver = std::move(queue.receiver)]() mutable { run(receiver); });
  }
  ~FakeApplication() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    woken_.notify_all();
    worker_.join();
  }

  QueueSender sender() const { return sender_; }
  WakeHook wake() {
    return [this] {
      {
        std::lock_guard lock(mutex_);
        wakes_ += 1;
      }
      woken_.notify_all();
    };
  }
  std::vector<QueuedRequest> taken() {
    std::lock_guard lock(mutex_);
    std::vector<QueuedRequest> copy;
    for (auto& r : taken_)
      copy.push_back(QueuedRequest{r.envelope, std::nullopt});
    return copy;
  }
  std::vector<bool> had_reply() {
    std::lock_guard lock(mutex_);
    return had_reply_;
  }
  tov::test::Count& handled() { return handled_; }
  // Questions are answered only `after` they were taken, as a long answer
  // takes its time to write; with `tell`, the reply is told it was taken.
  void answer_after(std::chrono::milliseconds after, bool tell) {
    std::lock_guard lock(mutex_);
    answer_after_ = after;
    tell_taken_ = tell;
  }

private:
  void run(QueueReceiver& receiver) {
    std::unique_lock lock(mutex_);
    while (true) {
      woken_.wait(lock, [&] { return stopping_ || wakes_ > 0; });
      if (stopping_)
        return;
      wakes_ = 0;
      while (auto request = queue_try_recv(receiver)) {
        had_reply_.push_back(request->reply.has_value());
        // As the application does, what is no question is answered "ok".
        if (request->reply && answer_ && answer_after_.count() > 0) {
          if (tell_taken_)
            request->reply->taken();
          const auto after = answer_after_;
          lock.unlock();
          std::this_thread::sleep_for(after); // the writing of a long answer
          lock.lock();
          std::move(*request->reply).send(*answer_);
        } else if (request->reply && answer_)
          std::move(*request->reply).send(needs_answer(request->envelope) ? *answer_ : std::string("ok"));
        else if (request->reply)
          held_.push_back(std::move(*request->reply));
        taken_.push_back(QueuedRequest{request->envelope, std::nullopt});
        handled_.add();
      }
    }
  }

  std::optional<std::string> answer_;
  std::chrono::milliseconds answer_after_{0};
  bool tell_taken_ = false;
  QueueSender sender_{nullptr};
  std::mutex mutex_;
  std::condition_variable woken_;
  std::size_t wakes_ = 0;
  bool stopping_ = false;
  std::vector<QueuedRequest> taken_;
  std::vector<bool> had_reply_;
  std::vector<ReplySender> held_;
  tov::test::Count handled_;
  std::thread worker_;
};

inline platform::UniqueFd new_socket() {
  return platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

// Connects `fd` (made beforehand: connecting takes no new descriptor) to
// 127.0.0.1:port from the address `from`.
inline platform::UniqueFd connect_with(platform::UniqueFd fd, std::uint16_t port,
                                       const char* from = nullptr) {
  if (from) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
      return {};
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    return {};
  timeval tv{};
  tv.tv_sec = 10;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

inline platform::UniqueFd connect_to(std::uint16_t port, const char* from = nullptr) {
  return connect_with(new_socket(), port, from);
}

using tov::test::send_all;

// Everything the server writes until it closes; "<no close>" when it keeps
// the connection open past the socket's 10 s wait.
inline std::string read_to_end(int fd) {
  std::string out;
  char buffer[4096];
  while (true) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // A reset (the server closed with our bytes unread) ends it as well.
    if (n == 0 || (n < 0 && errno == ECONNRESET))
      return out;
    if (n < 0)
      return errno == EAGAIN ? out + "<no close>" : out + "<error>";
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// One exchange on a fresh connection: the bytes, then the peer's side ended.
inline std::string exchange(std::uint16_t port, std::string_view bytes) {
  auto fd = connect_to(port);
  if (!fd || !send_all(fd.get(), bytes))
    return "<connect failed>";
  return read_to_end(fd.get());
}

// A channel server on a temporary data folder, fed to a fake application.
struct ChannelFixture {
  explicit ChannelFixture(std::optional<std::string> answer = "{\"fake\":true}") : app(std::move(answer)) {
    auto started = ChannelServer::start(data.path(), app.sender(), app.wake());
    if (started)
      server = std::move(*started);
  }
  std::string line(std::string_view members) const {
    std::string text = "{\"token\":\"" + server->token() + "\"";
    if (!members.empty())
      text += "," + std::string(members);
    return text + "}\n";
  }

  tov::test::TempDir data;
  FakeApplication app;
  std::unique_ptr<ChannelServer> server;
};

} // namespace tov::ipc::test
