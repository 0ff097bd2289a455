/*
 * Keeps one process-wide registry of named loggers, whose levels come from a filter parsed from
 * text and whose output goes through one shared forwarding sink. Until `install` succeeds, the
 * loggers are off and the forwarding sink has no target. `install` then plugs in the real sink and
 * sets the level of every logger made so far; later ones get theirs when made. The registry's
 * mutex guards the map, the filter and the sink pointer, while logging itself reaches the sink
 * through an atomic pointer.
 */
#include "base/log.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace tov::log {
namespace {

bool valid_target(std::string_view target) {
  if (target.empty())
    return false;
  for (char c : target) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == ':' || c == '-' || c == '.';
    if (!ok)
      return false;
  }
  return true;
}

// Only `a` is folded, and only its ASCII letters, so `b` must already be lower case, as the names
// in parse_level are.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i])
      return false;
  }
  return true;
}

// Every logger writes here; the installed sink is plugged in once, so loggers
// made before the set-up need no change of their sink list (which spdlog does
// not guard against concurrent logging).
class ForwardSink final : public spdlog::sinks::sink {
public:
  void log(const spdlog::details::log_msg& msg) override {
    // The acquire load pairs with the release store in `plug`: a thread that sees the pointer also
    // sees the finished sink behind it. While it is null the event is dropped.
    if (auto* target = target_.load(std::memory_order_acquire))
      target->log(msg);
  }
  void flush() override {
    if (auto* target = target_.load(std::memory_order_acquire))
      target->flush();
  }
  // The line format is fixed by the installed sink.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

  void plug(spdlog::sinks::sink* target) { target_.store(target, std::memory_order_release); }

private:
  // Does not own the sink; Registry::sink keeps it alive.
  std::atomic<spdlog::sinks::sink*> target_{nullptr};
};

struct Registry {
  std::mutex mutex;
  // std::less<> allows a look-up by string_view without building a std::string.
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  std::unique_ptr<const Filter> filter; // null until installed
  std::shared_ptr<spdlog::sinks::sink> sink;
  std::shared_ptr<ForwardSink> forward = std::make_shared<ForwardSink>();

  spdlog::level::level_enum level_for(std::string_view target) const {
    return filter ? to_spdlog(filter->level_for(target)) : spdlog::level::off;
  }
};

// The instance is made on the first call; the language makes that initialisation happen once even
// when threads race for it.
Registry& registry() {
  // NOTE: never destroyed: threads may still log while static objects go away.
  static auto* instance = new Registry;
  return *instance;
}

} // namespace

std::optional<LevelFilter> parse_level(std::string_view text) {
  static constexpr std::pair<std::string_view, LevelFilter> names[] = {
      {"off", LevelFilter::off},   {"error", LevelFilter::error}, {"warn", LevelFilter::warn},
      {"info", LevelFilter::info}, {"debug", LevelFilter::debug}, {"trace", LevelFilter::trace},
  };
  // The cast relies on the LevelFilter numbers being 0 to 5 from quiet to verbose.
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '5')
    return static_cast<LevelFilter>(text[0] - '0');
  for (const auto& [name, level] : names)
    if (equal_ignoring_case(text, name))
      return level;
  return std::nullopt;
}

// spdlog numbers its levels the other way, from trace up to off, so the values are mapped by name
// and cannot be cast.
spdlog::level::level_enum to_spdlog(LevelFilter level) {
  switch (level) {
  case LevelFilter::off:
    return spdlog::level::off;
  case LevelFilter::error:
    return spdlog::level::err;
  case LevelFilter::warn:
    return spdlog::level::warn;
  case LevelFilter::info:
    return spdlog::level::info;
  case LevelFilter::debug:
    return spdlog::level::debug;
  case LevelFilter::trace:
    return spdlog::level::trace;
  }
  return spdlog::level::off;
}

// Takes the text a piece at a time. "info,tov=debug" gives an info directive with an empty target
// and a debug one for "tov". Empty text gives a filter without directives, which passes nothing.
Result<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    if (!piece.empty()) {
      Directive directive;
      std::size_t equals = piece.find('=');
      // The split is at the first equals sign, so "a=b=info" leaves "b=info" as the level and
      // fails, as does "a=" with its empty level.
      std::string_view level_text = equals == std::string_view::npos ? piece : piece.substr(equals + 1);
      auto level = parse_level(level_text);
      if (equals != std::string_view::npos && !valid_target(piece.substr(0, equals)))
        level.reset();
      if (!level)
        return std::unexpected(Error(fmt::format("bad log directive \"{}\"", piece)));
      directive.level = *level;
      if (equals != std::string_view::npos)
        directive.target = std::string(piece.substr(0, equals));
      // A repeated target is overwritten in place, so each target stands in the list at most once.
      auto same = std::ranges::find(filter.directives_, directive.target, &Directive::target);
      if (same != filter.directives_.end())
        same->level = directive.level;
      else
        filter.directives_.push_back(std::move(directive));
    }
    if (comma == std::string_view::npos)
      break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

LevelFilter Filter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  // Matching is by plain prefix, not by module: "tov" also covers "tovx". An empty target begins
  // every name but is the shortest, so it serves only as the default. Two different targets of
  // equal length cannot both match, so there are no ties.
  for (const auto& directive : directives_)
    if (target.starts_with(directive.target) && (!best || directive.target.size() > best->target.size()))
      best = &directive;
  return best ? best->level : LevelFilter::off;
}

bool Filter::enabled(std::string_view target, LevelFilter level) const {
  return level != LevelFilter::off && level <= level_for(target);
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  auto& reg = registry();
  // Held from the look-up to the insertion. Two threads asking for one target thus share a logger,
  // and a new logger either sees the installed filter or is already in the map when `install` sets
  // the levels.
  std::lock_guard lock(reg.mutex);
  if (auto found = reg.loggers.find(target); found != reg.loggers.end())
    return found->second;
  auto made = std::make_shared<spdlog::logger>(std::string(target), reg.forward);
  made->set_level(reg.level_for(target));
  reg.loggers.emplace(std::string(target), made);
  return made;
}

bool install(Filter filter, std::shared_ptr<spdlog::sinks::sink> sink) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  // The filter doubles as the mark that installation has happened. A null sink is refused before
  // anything is stored, so a later call can still succeed.
  if (reg.filter || !sink)
    return false;
  reg.filter = std::make_unique<const Filter>(std::move(filter));
  reg.sink = std::move(sink);
  // Plugged in before the levels are raised, so that events the filter lets through find a sink
  // waiting.
  reg.forward->plug(reg.sink.get());
  for (auto& [target, each] : reg.loggers)
    each->set_level(reg.level_for(target));
  return true;
}

bool installed() {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  return reg.filter != nullptr;
}

} // namespace tov::log
