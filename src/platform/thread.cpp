#include "platform/thread.hpp"

#include <memory>
#include <utility>

namespace tov::platform {
namespace {

constexpr std::size_t k_name_limit = 15;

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

Thread::Thread(Thread&& other) noexcept : id_(other.id_), held_(std::exchange(other.held_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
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
  if (int refused = ::pthread_attr_setstacksize(&attributes.attr, options.stack_bytes); refused != 0)
    return std::unexpected(Error::from_errno(refused, "pthread_attr_setstacksize"));
  if (options.name.size() > k_name_limit)
    options.name.resize(k_name_limit);
  auto start = std::make_unique<Start>(Start{std::move(options.name), std::move(work)});
  pthread_t id{};
  if (int refused = ::pthread_create(&id, &attributes.attr, run, start.get()); refused != 0)
    return std::unexpected(Error::from_errno(refused, "pthread_create"));
  (void)start.release(); // the thread owns it now
  return Thread(id);
}

} // namespace tov::platform
