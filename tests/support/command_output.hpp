#pragma once
// What a shell command prints on its standard output (xprop, xwininfo and
// the like in the window tests); empty when it cannot run.

#include <cstdio>
#include <string>

namespace tov::test {

inline std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
      out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

} // namespace tov::test
