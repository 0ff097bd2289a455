#pragma once
// What the system says of this process's threads: which exist, what each is
// named, and how large a stack each was given. A test takes the ids before
// it starts work, holds the work blocked, and looks at the threads that came
// since: the thread as the program really started it.
//
// A thread's stack is asked of the thread itself: a signal makes it tell its
// own handle, and the handle gives the stack it runs on. A thread that keeps
// that signal blocked tells nothing (stack 0). The signal cuts a wait such as
// poll short (EINTR) once; the program's waits loop over that.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/thread.hpp"

namespace tov::test {

struct SeenThread {
  pid_t id = 0;
  std::string name;
  std::size_t stack = 0;
};

inline std::set<pid_t> thread_ids() {
  std::set<pid_t> ids;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
    ids.insert(static_cast<pid_t>(std::stol(task.path().filename().string())));
  return ids;
}

namespace census_detail {

inline std::atomic<pthread_t> told{};
inline std::atomic<bool> answered{false};

inline void tell_self(int) {
  told.store(::pthread_self());
  answered.store(true);
}

inline int ask_signal() {
  static const int number = [] {
    const int chosen = SIGRTMIN + 7;
    struct sigaction action {};
    action.sa_handler = tell_self;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(chosen, &action, nullptr);
    return chosen;
  }();
  return number;
}

inline std::string name_of(pid_t id) {
  std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

inline std::size_t stack_of(pid_t id) {
  answered.store(false);
  if (::syscall(SYS_tgkill, ::getpid(), id, ask_signal()) != 0)
    return 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!answered.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!answered.load())
    return 0;
  pthread_attr_t attr;
  if (::pthread_getattr_np(told.load(), &attr) != 0)
    return 0;
  std::size_t stack = 0;
  (void)::pthread_attr_getstacksize(&attr, &stack);
  ::pthread_attr_destroy(&attr);
  return stack;
}

} // namespace census_detail

// The threads that exist now and were not among `before`, each with its
// name and stack. The threads must stay alive while they are looked at.
inline std::vector<SeenThread> threads_since(const std::set<pid_t>& before) {
  std::vector<SeenThread> seen;
  for (pid_t id : thread_ids())
    if (!before.contains(id))
      seen.push_back({id, census_detail::name_of(id), census_detail::stack_of(id)});
  return seen;
}

// Those of threads_since named `name`.
inline std::vector<SeenThread> threads_named_since(const std::set<pid_t>& before, std::string_view name) {
  std::vector<SeenThread> named;
  for (auto& thread : threads_since(before))
    if (thread.name == name)
      named.push_back(std::move(thread));
  return named;
}

// The system keeps the stacks of ended threads and hands one to a new thread
// that asks for no more than it (an 8 MiB stack serves a 2 MiB ask). Ending
// a few threads of the workers' size first makes the next worker get a stack
// of its own size, so that what a thread got tells what it asked for.
inline void keep_worker_stacks_ready() {
  // All started before any is joined: a joined thread's stack goes back to
  // the system's store, where the next one would take it again.
  std::vector<tov::Thread> threads;
  for (int i = 0; i < 6; ++i)
    if (auto thread = tov::start_thread({}, [] {}))
      threads.push_back(std::move(*thread));
  for (auto& thread : threads)
    thread.join();
}

// The workers' stack, as a thread that asked for it sees it: the system
// rounds up to whole pages at most.
inline bool has_worker_stack(const SeenThread& thread) {
  return thread.stack >= tov::k_worker_stack && thread.stack < tov::k_worker_stack + (1 << 20);
}

} // namespace tov::test
