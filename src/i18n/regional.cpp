/*
 * Works out how dates and times are written and keeps the format in effect for the process.
 * Detection takes the locale name from the environment, reads the system's strftime patterns where
 * there are some, and falls back to rules keyed on the name. set_format resolves a choice and
 * stores it in one lock-guarded slot, which current_format reads. The formatting functions use
 * only their arguments, apart from the translated AM/PM marker, so callers pass the format in.
 */
#include "i18n/regional.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "i18n/i18n.hpp"
#include "i18n/locale.hpp"

namespace tov::regional {
namespace {

// A strftime pattern with %D and %F written out and E/O modifiers removed,
// as one letter per conversion ("dmY" for "%d.%m.%Y").
std::string conversions(std::string_view pattern) {
  std::string out;
  // Stops one short of the end, so a lone "%" at the end is never read past.
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%')
      continue;
    std::size_t at = i + 1;
    // "%Ey" counts as y and "%Od" as d; the modifier is skipped only when a letter follows it.
    if ((pattern[at] == 'E' || pattern[at] == 'O') && at + 1 < pattern.size())
      ++at;
    const char c = pattern[at];
    if (c == 'D')
      out += "mdy";
    else if (c == 'F')
      out += "Ymd";
    else if (c == 'T' || c == 'R')
      out += 'H';
    else if (c == 'r')
      out += 'I';
    else
      out += c;
    // Continues after the conversion letter, so in "%%d" the second "%" does not start a
    // conversion and d stays literal.
    i = at;
  }
  return out;
}

DateOrder order_of(std::string_view date_pattern) {
  const std::string fields = conversions(date_pattern);
  auto first = [&](std::string_view letters) {
    // A missing field gets the position past the end and so sorts after those present. "%m/%d/%Y"
    // becomes "mdY", with month 0, day 1 and year 2.
    return std::min(fields.find_first_of(letters), fields.size());
  };
  const std::size_t day = first("de");
  const std::size_t month = first("mbBh");
  const std::size_t year = first("yYCG");
  if (year < month && year < day)
    return DateOrder::year_month_day;
  if (month < day)
    return DateOrder::month_day_year;
  // Also the result when day and month are both missing and no year comes first, since the
  // comparisons are strict.
  return DateOrder::day_month_year;
}

bool is_24_hour(std::string_view time_pattern) {
  // %T and %R were turned into H and %r into I, so the combined forms are decided here too. An
  // empty pattern gives false.
  return conversions(time_pattern).find_first_of("Hk") != std::string::npos;
}

// The rules by locale name where the system cannot say.
Regional from_name(std::string_view name) {
  std::string text = text::ascii_lower(name);
  // "en_US.UTF-8" and "en-US" both end up as "en_us", the spelling the lists below use.
  text = text.substr(0, text.find('.'));
  std::replace(text.begin(), text.end(), '-', '_');
  Regional format;
  if (text == "en_us" || text == "en_ph" || text == "en_ca" || text == "es_us") {
    format.order = DateOrder::month_day_year;
    format.clock24 = false;
    format.week_start = 0;
    return format;
  }
  auto starts = [&](std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return text.starts_with(p); });
  };
  format.order =
      starts({"ja", "zh", "ko", "hu", "lt", "mn"}) ? DateOrder::year_month_day : DateOrder::day_month_year;
  // Covers an empty name and "C": 24 hours, week from Monday, and day first because no prefix
  // above matched.
  if (text.size() < 2) {
    format.clock24 = true;
    format.week_start = 1;
    return format;
  }
  format.clock24 = !starts({"en_au", "en_in"});
  format.week_start = starts({"ja", "he"}) ? 0 : 1;
  return format;
}

struct Slot {
  std::shared_mutex lock;
  std::optional<Regional> format; // guarded by lock
};

// A function-local static is built on first use, and the language makes that initialisation
// thread-safe.
Slot& slot() {
  static Slot state;
  return state;
}

} // namespace

std::string_view date_order_name(DateOrder order) {
  switch (order) {
  case DateOrder::month_day_year:
    return "mdy";
  case DateOrder::year_month_day:
    return "ymd";
  case DateOrder::day_month_year:
    break;
  }
  // Serves day_month_year and also a value outside the enum, so the result is never empty.
  return "dmy";
}

std::optional<DateOrder> parse_date_order(std::string_view name) {
  // Compares with the names date_order_name writes, so both directions stay in step. The match is
  // exact and case-sensitive.
  for (DateOrder order : {DateOrder::day_month_year, DateOrder::month_day_year, DateOrder::year_month_day})
    if (date_order_name(order) == name)
      return order;
  return std::nullopt;
}

Regional system_format_from(const std::optional<platform::DateConventions>& conventions,
                            std::string_view locale_name) {
  // An empty date pattern counts as no conventions at all; the time pattern and first weekday are
  // then ignored too.
  if (!conventions || conventions->date_pattern.empty())
    return from_name(locale_name);
  Regional format;
  format.order = order_of(conventions->date_pattern);
  format.clock24 = is_24_hour(conventions->time_pattern);
  // Limited before the cast: 256 would otherwise narrow to 0 and read as Sunday, whereas it
  // becomes 6.
  format.week_start = static_cast<std::uint8_t>(std::min(conventions->first_weekday, 6u));
  return format;
}

Regional detect_system_format(const platform::EnvReader& env) {
  const std::string name = platform::locale_name_for(env, "LC_TIME");
  // NOTE: the C locale's patterns (month first, 24 hours) describe no
  // region; its name goes through the rules instead, as an unset one does.
  const bool ask_system = !name.empty() && !i18n::is_posix_locale(name);
  return system_format_from(ask_system ? platform::locale_date_conventions(name) : std::nullopt, name);
}

Regional detect_system_format() {
  return detect_system_format(platform::process_environment());
}

Regional resolve(const Regional& choice) {
  // Without custom, the other fields of the choice are ignored.
  if (!choice.custom)
    return detect_system_format();
  Regional format = choice;
  format.week_start = std::min<std::uint8_t>(format.week_start, 6);
  return format;
}

void set_format(const Regional& choice) {
  // Resolved before the lock is taken, so that readers do not wait while the system is asked.
  const Regional format = resolve(choice);
  Slot& state = slot();
  std::unique_lock lock(state.lock);
  state.format = format;
}

Regional current_format() {
  Slot& state = slot();
  std::shared_lock lock(state.lock);
  if (state.format)
    return *state.format;
  // The result is not stored: only a shared lock is held here, and writing the slot needs the
  // exclusive one.
  return detect_system_format();
}

std::string format_date(const Regional& format, Date date) {
  switch (format.order) {
  case DateOrder::month_day_year:
    return fmt::format("{:02}/{:02}/{}", date.month, date.day, date.year);
  case DateOrder::year_month_day:
    return fmt::format("{}-{:02}-{:02}", date.year, date.month, date.day);
  case DateOrder::day_month_year:
    break;
  }
  return fmt::format("{:02}/{:02}/{}", date.day, date.month, date.year);
}

std::string format_time(std::uint32_t hour, std::uint32_t minute, std::uint32_t second, bool clock24) {
  if (clock24)
    return fmt::format("{:02}:{:02}:{:02}", hour, minute, second);
  // Hours 0 and 12 both show as 12, and 13 shows as 1. The marker is chosen from the original
  // hour, which still tells midnight from noon.
  const std::uint32_t dial = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{}:{:02}:{:02} {}", dial, minute, second, i18n::tr(hour < 12 ? "AM" : "PM"));
}

std::string format_date_time(const Regional& format, Date date, std::uint32_t seconds) {
  // 32707 seconds give 9, 5 and 7. A full day is not carried into the date: 86400 gives hour 24.
  return fmt::format("{} {}", format_date(format, date),
                     format_time(seconds / 3600, seconds / 60 % 60, seconds % 60, format.clock24));
}

} // namespace tov::regional
