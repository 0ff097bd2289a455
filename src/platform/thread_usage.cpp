#include "platform/thread_usage.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tov::platform {

std::optional<ThreadUsage> thread_usage(pid_t thread_id) {
  if (thread_id <= 0)
    return std::nullopt;
  std::ifstream in("/proc/self/task/" + std::to_string(thread_id) + "/stat");
  std::string line;
  if (!std::getline(in, line))
    return std::nullopt;
  // The command name may hold spaces and parentheses: fields count from the
  // last ')'.
  auto close = line.rfind(')');
  if (close == std::string::npos)
    return std::nullopt;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  std::uint64_t utime = 0, stime = 0;
  // After the name: state is field 3; utime 14, stime 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14 || number == 15) {
      std::uint64_t value = 0;
      if (std::from_chars(field.data(), field.data() + field.size(), value).ec != std::errc{})
        return std::nullopt;
      (number == 14 ? utime : stime) = value;
    }
  }
  if (!fields)
    return std::nullopt;
  long ticks = ::sysconf(_SC_CLK_TCK);
  if (ticks <= 0)
    return std::nullopt;
  ThreadUsage usage;
  usage.cpu_ms = (utime + stime) * 1000 / std::uint64_t(ticks);
  if (rusage self{}; ::getrusage(RUSAGE_SELF, &self) == 0)
    usage.page_faults = std::uint64_t(self.ru_minflt) + std::uint64_t(self.ru_majflt);
  return usage;
}

pid_t current_thread_id() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

} // namespace tov::platform
