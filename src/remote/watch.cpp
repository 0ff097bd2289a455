/*
 * Runs one coroutine that sleeps until next_look, reads the private addresses on the blocking pool
 * and passes them to the service, which decides on a restart. Kernel announcements only bring
 * next_look forward and wake the sleeper. The timer, the descriptor and next_look are used on the
 * strand alone; the atomic stopped flag is what other threads may touch.
 */
#include "remote/watch.hpp"

#include <array>
#include <optional>

#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "remote/service.hpp"

namespace tov::remote {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// Shared by the AddressWatch, the coroutine and the pending callbacks, so it can outlive the
// AddressWatch that started it.
struct AddressWatch::State : std::enable_shared_from_this<AddressWatch::State> {
  State(Runtime& r, std::weak_ptr<Remote> s, std::chrono::milliseconds p, platform::UniqueFd a)
      : runtime(r), remote(std::move(s)), period(p), opened(std::move(a)), strand(r.make_strand()),
        timer(strand) {}

  Runtime& runtime;
  std::weak_ptr<Remote> remote;
  std::chrono::milliseconds period;
  platform::UniqueFd opened; // handed to `announcements` on the strand
  std::atomic<bool> stopped{false};
  // On the strand only:
  asio::any_io_executor strand;
  asio::steady_timer timer;
  std::optional<asio::posix::stream_descriptor> announcements;
  Clock::time_point next_look;

  void listen_for_announcements() {
    announcements->async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](
                                                                             boost::system::error_code ec) {
      if (ec || self->stopped)
        return;
      // The messages only say that something changed.
      std::array<char, 8192> buffer{};
      // Emptied without blocking, as messages left behind would make the next wait finish at once.
      while (::recv(self->announcements->native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
      }
      // The earlier time wins: with a look due in 10 s, an announcement now moves it to 1.5 s, and
      // another 1 s later leaves it there, so a steady stream cannot put the look off.
      self->next_look = std::min(self->next_look, Clock::now() + k_watch_settle);
      self->timer.cancel();
      self->listen_for_announcements();
    });
  }

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    next_look = Clock::now() + period;
    if (opened) {
      announcements.emplace(strand, opened.release());
      listen_for_announcements();
    }
    for (;;) {
      // The wait ends by expiry or by cancel, so the clock decides, not the error code.
      while (Clock::now() < next_look) {
        timer.expires_at(next_look);
        boost::system::error_code ec;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (stopped)
          co_return;
      }
      // Set before the look, so that an announcement arriving during it can still bring the next
      // one forward.
      next_look = Clock::now() + period;
      auto service = remote.lock();
      if (!service)
        co_return;
      auto look = [service] { return service->private_addresses(); };
      auto found = co_await run_blocking(std::move(look));
      // stop may have come during the look. Passing *this lets the service tell whether this is
      // still its watch.
      if (stopped || service->follow_addresses(std::move(found), *this))
        co_return;
    }
  }
};

std::shared_ptr<AddressWatch> AddressWatch::start(Runtime& runtime, std::weak_ptr<Remote> remote,
                                                  std::chrono::milliseconds period,
                                                  platform::UniqueFd announcements) {
  auto state = std::make_shared<State>(runtime, std::move(remote), period, std::move(announcements));
  asio::co_spawn(state->strand, state->run(), asio::detached);
  return std::shared_ptr<AddressWatch>(new AddressWatch(state));
}

void AddressWatch::stop() {
  // The flag is set first, so a look in progress also ends the loop; the timer and descriptor are
  // then closed on their strand.
  state_->stopped = true;
  asio::post(state_->strand, [state = state_] {
    state->timer.cancel();
    if (state->announcements) {
      boost::system::error_code ignored;
      state->announcements->close(ignored);
    }
  });
}

bool AddressWatch::stopped() const {
  return state_->stopped;
}

} // namespace tov::remote
