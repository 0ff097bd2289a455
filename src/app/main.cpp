// tolvane: the main program. Its modes are chosen in app/core/entry.
#include <string>
#include <utility>
#include <vector>

#include "app/shell/entry.hpp"
#include "platform/allocator.hpp"

int main(int argc, char** argv) {
  tov::platform::tune_allocator();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tov::entry::run_mode(tov::entry::choose_mode(std::move(args)));
}
