#pragma once
// A helper program spoken to line by line, through pipes to its standard
// input and from its standard output.

#include <cstdio>
#include <string>
#include <vector>

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tov::test {

// Starts `args` (args[0] a full path) with a pipe from `in` as its standard
// input and one to `out` as its standard output. Its process id, or -1 when
// it could not start (`in` and `out` then null).
inline pid_t spawn_piped(std::vector<std::string> args, FILE*& in, FILE*& out) {
  in = out = nullptr;
  int to_child[2];
  int from_child[2];
  if (::pipe(to_child) != 0)
    return -1;
  if (::pipe(from_child) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (pid < 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return -1;
  }
  in = ::fdopen(to_child[1], "w");
  out = ::fdopen(from_child[0], "r");
  return pid;
}

} // namespace tov::test
