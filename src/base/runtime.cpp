#include "base/runtime.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>

#include <pthread.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace tov {
namespace {

thread_local Runtime* t_current = nullptr;

std::shared_ptr<spdlog::logger> logger() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  constexpr const char* k_name = "tolvane::runtime";
  if (auto log = spdlog::get(k_name))
    return log;
  auto log = spdlog::default_logger()->clone(k_name);
  try {
    spdlog::register_logger(log);
  } catch (const spdlog::spdlog_ex&) {
    // Registered meanwhile by someone else: use theirs.
    if (auto theirs = spdlog::get(k_name))
      return theirs;
  }
  return log;
}

std::size_t pick(unsigned wanted, std::size_t fallback) {
  return wanted ? wanted : fallback;
}

} // namespace

namespace detail {

void report_panic(std::string_view what) {
  logger()->error("a task ended by an exception: {}", what);
}

} // namespace detail

Result<std::unique_ptr<Runtime>> Runtime::create(RuntimeOptions options) {
  std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  std::size_t tasks = pick(options.task_threads, 1);
  std::size_t blocking = pick(options.blocking_threads, std::clamp<std::size_t>(processors, 2, 8));
  // The blocking pool's threads are Asio's own, refused by an exception;
  // a partly started runtime is stopped again by its destructor.
  try {
    std::unique_ptr<Runtime> runtime(new Runtime(tasks, blocking));
    if (auto started = runtime->start(); !started)
      return std::unexpected(
          Error(fmt::format("the runtime could not start its threads: {}", started.error().message())));
    return runtime;
  } catch (const std::system_error& e) {
    return std::unexpected(Error(fmt::format("the runtime could not start its threads: {}", e.what())));
  } catch (const std::exception& e) {
    return std::unexpected(Error(fmt::format("the runtime could not start: {}", e.what())));
  }
}

Runtime::Runtime(std::size_t task_threads, std::size_t blocking_threads)
    : task_threads_(task_threads), blocking_threads_(blocking_threads),
      gate_(std::make_shared<detail::Gate>()),
      io_(std::make_unique<asio::io_context>(static_cast<int>(task_threads))),
      work_(asio::make_work_guard(*io_)), pool_(std::make_unique<asio::thread_pool>(blocking_threads)) {}

Runtime::~Runtime() {
  stop();
}

Result<void> Runtime::start() {
  threads_.reserve(task_threads_);
  for (std::size_t i = 0; i < task_threads_; ++i) {
    // The task threads are not short-lived workers: the system's stack.
    auto thread = start_thread({.name = fmt::format("tov-task-{}", i), .stack_bytes = k_default_stack},
                               [this] { run_thread(); });
    if (!thread)
      return std::unexpected(thread.error());
    threads_.push_back(std::move(*thread));
  }
  return {};
}

void Runtime::run_thread() {
  t_current = this;
  for (;;) {
    try {
      io_->run();
      break;
    } catch (const std::exception& e) {
      // Tasks catch their own exceptions; this is a bare handler that threw.
      logger()->error("a handler threw: {}", e.what());
    } catch (...) {
      logger()->error("a handler threw something that is not a std::exception");
    }
  }
  t_current = nullptr;
}

asio::thread_pool& Runtime::lane(std::uint64_t key) {
  std::lock_guard lock(lanes_mutex_);
  for (auto& lane : lanes_)
    if (lane.key == key)
      return *lane.thread;
  if (lanes_.size() < k_write_lanes) {
    const std::size_t number = lanes_.size();
    std::unique_ptr<asio::thread_pool> thread;
    try {
      thread = std::make_unique<asio::thread_pool>(1);
    } catch (const std::exception& e) {
      // No thread for a new lane: its jobs run on the pool, in no set order.
      logger()->warn("a write lane could not start: {}", e.what());
      return *pool_;
    }
    asio::post(*thread, [number] {
      pthread_setname_np(pthread_self(), fmt::format("tov-write-{}", number).substr(0, 15).c_str());
    });
    lanes_.push_back({key, std::move(thread)});
    return *lanes_.back().thread;
  }
  return *lanes_[key % lanes_.size()].thread;
}

void Runtime::stop() {
  assert(!on_task_thread() && "a task thread cannot stop its own runtime");
  std::lock_guard lock(stop_mutex_);
  if (stopped_)
    return;
  stopped_ = true;
  gate_->close();
  work_.reset();
  io_->stop();
  for (auto& thread : threads_)
    thread.join();
  threads_.clear();
  // NOTE: the order matters. A blocking job still running finishes and posts
  // its task's continuation into the stopped io_context; destroying the pool
  // drops jobs never started (abandoning their handoffs, which may post too);
  // only then is the io_context destroyed, destroying every queued or
  // suspended task on this thread.
  pool_->stop();
  pool_->join();
  pool_.reset();
  {
    // The gate is closed: nothing starts a lane any more.
    std::lock_guard lanes_lock(lanes_mutex_);
    for (auto& lane : lanes_) {
      lane.thread->stop();
      lane.thread->join();
    }
    lanes_.clear();
  }
  std::vector<StopHook> hooks;
  {
    std::lock_guard hooks_lock(hooks_mutex_);
    hooks.swap(stop_hooks_);
  }
  for (auto& hook : hooks)
    if (!hook.owned || !hook.owner.expired())
      hook.run();
  io_.reset();
}

void Runtime::at_stop(std::function<void()> hook) {
  gate_->if_open([&] {
    std::lock_guard lock(hooks_mutex_);
    stop_hooks_.push_back({{}, false, std::move(hook)});
  });
}

void Runtime::at_stop(std::weak_ptr<const void> owner, std::function<void()> hook) {
  gate_->if_open([&] {
    std::lock_guard lock(hooks_mutex_);
    if (stop_hooks_.size() >= prune_at_) {
      std::erase_if(stop_hooks_, [](const StopHook& h) { return h.owned && h.owner.expired(); });
      // Twice what lives keeps the sweeps' cost constant per hook.
      prune_at_ = std::max<std::size_t>(64, 2 * stop_hooks_.size());
    }
    stop_hooks_.push_back({std::move(owner), true, std::move(hook)});
  });
}

std::size_t Runtime::stop_hook_count() {
  std::lock_guard lock(hooks_mutex_);
  return stop_hooks_.size();
}

Runtime* Runtime::current() noexcept {
  return t_current;
}

void Runtime::detach(Task<void> task) {
  gate_->if_open([&] {
    asio::co_spawn(asio::make_strand(*io_), std::move(task), [](std::exception_ptr error) {
      if (error)
        detail::report_panic(detail::exception_text(error));
    });
  });
}

asio::any_io_executor Runtime::make_strand() {
  // After stop there is no io_context left to make a strand of.
  asio::any_io_executor executor;
  gate_->if_open([&] { executor = asio::make_strand(*io_); });
  return executor;
}

} // namespace tov
