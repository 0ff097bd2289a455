#pragma once
// The looks, sizes and directions the text-fit audit runs the program in,
// and the reading of the list the audit writes as the program runs.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "mainwin/main_window_program.hpp"

namespace tov::test {

struct FitCase {
  Look look;
  int size;                  // interface size, percent
  std::string_view language; // "he": right to left, from the tests' own catalog
};

inline std::string fit_case_name(const FitCase& c) {
  return fmt::format("{}_{}{}", c.look.name, c.size, c.language == "en" ? "" : "_" + std::string(c.language));
}

// Each look light and dark at 100% and 150%, and the design look right to
// left.
inline constexpr FitCase k_fit_cases[] = {
    {{"classic_light", "classic", false, false}, 100, "en"},
    {{"classic_dark", "classic", false, true}, 100, "en"},
    {{"design_light", "oressa", false, false}, 100, "en"},
    {{"design_dark", "oressa", false, true}, 100, "en"},
    {{"classic_light", "classic", false, false}, 150, "en"},
    {{"classic_dark", "classic", false, true}, 150, "en"},
    {{"design_light", "oressa", false, false}, 150, "en"},
    {{"design_dark", "oressa", false, true}, 150, "en"},
    {{"design_light", "oressa", false, false}, 100, "he"},
};

// The audit's lines written to `list` since `read` (which moves on); a line
// still being written waits for the next call.
inline std::vector<std::string> audit_lines_since(const std::filesystem::path& list, std::streamoff& read) {
  std::ifstream in(list);
  in.seekg(read);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof())
      break;
    lines.push_back(line);
    read = in.tellg();
  }
  return lines;
}

// A line no table of allowed cuts lets be.
inline bool fit_fault(const std::string& line) {
  return line.find("\tallowed: ") == std::string::npos;
}

} // namespace tov::test
