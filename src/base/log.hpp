#pragma once
// Log targets and the process-wide filter. Every component logs through
// `tov::log::logger("<component>::<module>")`; which events pass is decided by
// the filter that the log set-up installs once. Until then nothing is written
// anywhere, so programs without a log file (the command-line mode, the small
// helper programs that speak on standard output) stay silent.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "base/error.hpp"

namespace tov::log {

// Ordered from quiet to verbose; the numbers are those a directive may use.
enum class LevelFilter { off = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

// "off", "error", "warn", "info", "debug", "trace" (any letter case) or 0..5.
std::optional<LevelFilter> parse_level(std::string_view text);

// The spdlog threshold that lets through exactly the events `level` passes.
spdlog::level::level_enum to_spdlog(LevelFilter level);

struct Directive {
  std::string target; // empty: applies to every target
  LevelFilter level = LevelFilter::off;
  friend bool operator==(const Directive&, const Directive&) = default;
};

class Filter {
public:
  // Without directives nothing passes.
  Filter() = default;

  // A comma-separated list of directives, each a bare level or
  // "target=level". Empty pieces are skipped; any other piece that does not
  // parse fails the whole text. A later directive for the same target
  // replaces the earlier one.
  static Result<Filter> parse(std::string_view text);

  // The level of the most specific directive whose target begins `target`
  // (the longest such target); off when none does.
  LevelFilter level_for(std::string_view target) const;
  // Whether an event of `level` (not off) from `target` passes.
  bool enabled(std::string_view target, LevelFilter level) const;

  const std::vector<Directive>& directives() const { return directives_; }

private:
  std::vector<Directive> directives_;
};

// The logger for a target (a module path such as "tov_engine::download"),
// made on first use and shared afterwards. Its level follows the installed
// filter, also when it was made before the filter was installed. Any thread.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// Installs the process's filter and the sink every logger writes to. Only the
// first call takes effect; later ones are dropped and answer false. Any thread.
bool install(Filter filter, std::shared_ptr<spdlog::sinks::sink> sink);

// Whether a filter and sink are installed.
bool installed();

} // namespace tov::log
