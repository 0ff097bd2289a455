/*
 * Wraps POSIX threads in move-only handles that join on drop. start_thread packs the name and work
 * into a heap-held Start, which passes to the new thread once pthread_create succeeds; run then
 * frees it at the end. The stoppable variant adds a stop source and is built on the same start. A
 * mutex-guarded list of names, shared by the whole process, lets tests make a start fail before
 * the system is asked.
 */
#include "base/thread.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tov {
namespace {

// Linux allows 16 bytes with the closing zero and rejects a longer name whole, so names are cut
// beforehand.
constexpr std::size_t k_name_limit = 15;

struct Refusals {
  std::mutex mutex;
  std::vector<std::string> names; // one entry per live RefuseThreads
};

Refusals& refusals() {
  static Refusals shared;
  return shared;
}

bool refused_for_test(const std::string& name) {
  auto& shared = refusals();
  std::lock_guard lock(shared.mutex);
  return std::ranges::find(shared.names, name) != shared.names.end();
}

struct Start {
  std::string name;
  std::move_only_function<void()> work;
};

void* run(void* raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  if (!start->name.empty())
    (void)::pthread_setname_np(::pthread_self(), start->name.c_str());
  start->work();
  return nullptr;
}

// pthread_attr_t has no owner of its own.
struct Attributes {
  pthread_attr_t attr;
  int made = ::pthread_attr_init(&attr);
  ~Attributes() {
    if (made == 0)
      ::pthread_attr_destroy(&attr);
  }
};

} // namespace

// The source keeps its old id, but with held_ false it can no longer join or detach it.
Thread::Thread(Thread&& other) noexcept : id_(other.id_), held_(std::exchange(other.held_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // Waits for the thread held so far; overwriting its id first would leave it never joined.
    join();
    id_ = other.id_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

Thread::~Thread() {
  join();
}

void Thread::join() {
  // The flag falls before the call, so a second join, or a join after detach, does nothing.
  if (std::exchange(held_, false))
    (void)::pthread_join(id_, nullptr);
}

void Thread::detach() {
  if (std::exchange(held_, false))
    (void)::pthread_detach(id_);
}

Result<Thread> start_thread(ThreadOptions options, std::move_only_function<void()> work) {
  Attributes attributes;
  if (attributes.made != 0)
    return std::unexpected(Error::from_errno(attributes.made, "pthread_attr_init"));
  // Zero must skip the call: the system refuses a stack below its minimum with EINVAL.
  if (options.stack_bytes != k_default_stack)
    if (int refused = ::pthread_attr_setstacksize(&attributes.attr, options.stack_bytes); refused != 0)
      return std::unexpected(Error::from_errno(refused, "pthread_attr_setstacksize"));
  if (options.name.size() > k_name_limit)
    options.name.resize(k_name_limit);
  // Looked up after the cut, so the name compared is the one the thread would get.
  if (refused_for_test(options.name))
    return std::unexpected(Error::from_errno(EAGAIN, "pthread_create"));
  auto start = std::make_unique<Start>(Start{std::move(options.name), std::move(work)});
  pthread_t id{};
  // Until this succeeds `start` still owns the work, so a refusal frees it here.
  if (int refused = ::pthread_create(&id, &attributes.attr, run, start.get()); refused != 0)
    return std::unexpected(Error::from_errno(refused, "pthread_create"));
  (void)start.release(); // the thread owns it now
  return Thread(id);
}

StoppableThread& StoppableThread::operator=(StoppableThread&& other) noexcept {
  if (this != &other) {
    // The stop request must precede the join, which could otherwise wait for work that was never
    // told to end.
    request_stop();
    thread_.join();
    stop_ = std::move(other.stop_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

StoppableThread::~StoppableThread() {
  request_stop();
  thread_.join();
}

Result<StoppableThread> start_stoppable_thread(ThreadOptions options,
                                               std::move_only_function<void(std::stop_token)> work) {
  auto stop = std::make_unique<std::stop_source>();
  // The token shares the stop state, so it stays valid when the handle and its source are moved.
  auto thread = start_thread(std::move(options),
                             [work = std::move(work), token = stop->get_token()]() mutable { work(token); });
  if (!thread)
    return std::unexpected(thread.error());
  return StoppableThread(std::move(*stop), std::move(*thread));
}

RefuseThreads::RefuseThreads(std::string name) : name_(std::move(name)) {
  if (name_.size() > k_name_limit)
    name_.resize(k_name_limit);
  auto& shared = refusals();
  std::lock_guard lock(shared.mutex);
  shared.names.push_back(name_);
}

RefuseThreads::~RefuseThreads() {
  auto& shared = refusals();
  std::lock_guard lock(shared.mutex);
  // Erases a single entry: with two live objects of one name, the other still refuses.
  if (auto it = std::ranges::find(shared.names, name_); it != shared.names.end())
    shared.names.erase(it);
}

} // namespace tov
