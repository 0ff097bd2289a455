#pragma once
// The user's language and regional choices as a Linux desktop states them:
// the locale environment variables, and the conventions of a named locale
// read through newlocale/nl_langinfo_l (never through the process's global
// locale, which this program leaves alone).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::platform {

// Reads one environment variable; none when it is unset. Tests hand in a
// table instead of the process environment.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvReader process_environment();

// The user's interface languages, best first: the entries of $LANGUAGE
// (colon separated; ignored, as gettext does, while the messages locale is
// C or POSIX), then the messages locale (the first non-empty of LC_ALL,
// LC_MESSAGES and LANG). Empty entries are left out.
std::vector<std::string> preferred_ui_languages(const EnvReader& env);

// The locale name in effect for a category: the first non-empty of LC_ALL,
// `category` ("LC_NUMERIC", "LC_TIME") and LANG; empty when none is set.
std::string locale_name_for(const EnvReader& env, const char* category);

// The number separators a named locale defines; none when the system has
// no such locale. An empty group separator means digits are not grouped.
struct NumberSeparators {
  std::string decimal;
  std::string group;
};
std::optional<NumberSeparators> locale_number_separators(std::string_view locale_name);

// The date and time conventions a named locale defines (strftime patterns
// and the first day of the week, 0 = Sunday); none when the system has no
// such locale.
struct DateConventions {
  std::string date_pattern;
  std::string time_pattern;
  unsigned first_weekday = 0;
};
std::optional<DateConventions> locale_date_conventions(std::string_view locale_name);

} // namespace tov::platform
