#include "platform/locale_env.hpp"

#include <cstdlib>

#include <langinfo.h>
#include <locale.h>

namespace tov::platform {
namespace {

std::optional<std::string> non_empty(const EnvReader& env, const char* name) {
  std::optional<std::string> value = env(name);
  if (value && value->empty())
    return std::nullopt;
  return value;
}

bool is_c_locale(std::string_view name) {
  const std::string_view main = name.substr(0, name.find_first_of(".@"));
  return main == "C" || main == "POSIX";
}

// A locale object for one category mask, freed on scope exit.
class LocaleHandle {
public:
  LocaleHandle(int mask, std::string_view name)
      : handle_(name.empty() ? locale_t{} : newlocale(mask, std::string(name).c_str(), locale_t{})) {}
  ~LocaleHandle() {
    if (handle_ != locale_t{})
      freelocale(handle_);
  }
  LocaleHandle(const LocaleHandle&) = delete;
  LocaleHandle& operator=(const LocaleHandle&) = delete;

  explicit operator bool() const { return handle_ != locale_t{}; }
  locale_t raw() const { return handle_; }
  std::string item(nl_item which) const {
    const char* text = nl_langinfo_l(which, handle_);
    return text ? std::string(text) : std::string();
  }

private:
  locale_t handle_;
};

} // namespace

EnvReader process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    // NOTE: secure_getenv: nothing here writes the environment, and a
    // set-user-id start ignores it as the C library does.
    const char* value = secure_getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
}

std::vector<std::string> preferred_ui_languages(const EnvReader& env) {
  std::optional<std::string> messages = non_empty(env, "LC_ALL");
  if (!messages)
    messages = non_empty(env, "LC_MESSAGES");
  if (!messages)
    messages = non_empty(env, "LANG");

  std::vector<std::string> languages;
  const std::optional<std::string> list = non_empty(env, "LANGUAGE");
  if (list && !(messages && is_c_locale(*messages))) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view piece = rest.substr(0, colon);
      if (!piece.empty())
        languages.emplace_back(piece);
      if (colon == std::string_view::npos)
        break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (messages)
    languages.push_back(*messages);
  return languages;
}

std::string locale_name_for(const EnvReader& env, const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"})
    if (std::optional<std::string> value = non_empty(env, name))
      return *value;
  return {};
}

std::optional<NumberSeparators> locale_number_separators(std::string_view locale_name) {
  const LocaleHandle locale(LC_NUMERIC_MASK, locale_name);
  if (!locale)
    return std::nullopt;
  return NumberSeparators{locale.item(RADIXCHAR), locale.item(THOUSEP)};
}

std::optional<DateConventions> locale_date_conventions(std::string_view locale_name) {
  const LocaleHandle locale(LC_TIME_MASK, locale_name);
  if (!locale)
    return std::nullopt;
  DateConventions conventions{locale.item(D_FMT), locale.item(T_FMT), 0};
  // glibc numbers the first weekday from 1 relative to the week's reference
  // day, a date given as YYYYMMDD: 19971130 was a Sunday, 19971201 a Monday.
  // The reference day is the value of the returned pointer itself.
  union {
    const char* text;
    unsigned int word;
  } reference{};
  reference.text = nl_langinfo_l(_NL_TIME_WEEK_1STDAY, locale.raw());
  const unsigned reference_day = reference.word == 19971201 ? 1 : 0;
  const char* first = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale.raw());
  const unsigned offset = first && first[0] >= 1 && first[0] <= 7 ? static_cast<unsigned>(first[0]) - 1 : 0;
  conventions.first_weekday = (reference_day + offset) % 7;
  return conventions;
}

} // namespace tov::platform
