#pragma once
// The output of a shell command: the tests read certificates with the real
// openssl program rather than with the code under test.

#include <cstdio>
#include <string>

namespace tov::test {

inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe)
    return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

} // namespace tov::test
