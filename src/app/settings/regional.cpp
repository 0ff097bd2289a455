#include "app/settings/regional.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace tov::regional {
namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" have no region of their own.
std::string locale_name() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
      continue;
    std::string name(value);
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX")
      return "en_US_POSIX";
    return name;
  }
  return "en_US_POSIX";
}

std::optional<icu::UnicodeString> pattern_of(icu::DateFormat* format) {
  std::unique_ptr<icu::DateFormat> owned(format);
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(owned.get());
  if (simple == nullptr)
    return std::nullopt;
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  return pattern;
}

// The first of day, month and year in the short date pattern decides.
std::optional<DateOrder> order_of(const icu::UnicodeString& pattern) {
  for (int32_t i = 0; i < pattern.length(); ++i) {
    switch (pattern.charAt(i)) {
    case u'\'': // quoted literal text
      i = pattern.indexOf(u'\'', i + 1);
      if (i < 0)
        return std::nullopt;
      break;
    case u'd':
      return DateOrder::dmy;
    case u'M':
    case u'L':
      return DateOrder::mdy;
    case u'y':
    case u'Y':
    case u'u':
      return DateOrder::ymd;
    default:
      break;
    }
  }
  return std::nullopt;
}

} // namespace

Regional detect_system_format() {
  Regional out;
  const icu::Locale locale(locale_name().c_str());
  if (auto pattern = pattern_of(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale)))
    out.order = order_of(*pattern).value_or(out.order);
  if (auto pattern = pattern_of(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)))
    out.clock24 = pattern->indexOf(u'H') >= 0 || pattern->indexOf(u'k') >= 0;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
  if (U_SUCCESS(status) && calendar) {
    // ICU counts from 1 = Sunday.
    const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
    if (U_SUCCESS(status) && first >= UCAL_SUNDAY && first <= UCAL_SATURDAY)
      out.week_start = static_cast<std::uint8_t>(first - UCAL_SUNDAY);
  }
  return out;
}

} // namespace tov::regional

namespace tov::json {
namespace {

// A value that is present when its key is: null is no value here.
template <class T> struct Given {
  static Result<std::optional<T>> read(Reader& reader) {
    T value = TRY(Codec<T>::read(reader));
    return std::optional<T>(std::move(value));
  }
  static void write(Writer& writer, const std::optional<T>& value) {
    if (value)
      Codec<T>::write(writer, *value);
  }
};

// What a stored record gave, before the computer's format fills the rest.
struct StoredRegional {
  bool custom = false;
  std::optional<regional::DateOrder> order;
  std::optional<bool> clock24;
  std::optional<std::uint8_t> week_start;
};

} // namespace

template <> struct Describe<StoredRegional> {
  static constexpr std::string_view name = "Regional";
  static constexpr auto fields = std::tuple{
      json::field("custom", &StoredRegional::custom).or_default(),
      json::field("order", &StoredRegional::order).codec<Given<regional::DateOrder>>().or_default(),
      json::field("clock24", &StoredRegional::clock24).codec<Given<bool>>().or_default(),
      json::field("week_start", &StoredRegional::week_start).codec<Given<std::uint8_t>>().or_default(),
  };
};

Result<regional::Regional> Codec<regional::Regional>::read(Reader& reader) {
  StoredRegional stored = TRY(read_from<StoredRegional>(reader));
  regional::Regional out;
  if (!stored.order || !stored.clock24 || !stored.week_start)
    out = regional::detect_system_format();
  out.custom = stored.custom;
  out.order = stored.order.value_or(out.order);
  out.clock24 = stored.clock24.value_or(out.clock24);
  out.week_start = stored.week_start.value_or(out.week_start);
  return out;
}

void Codec<regional::Regional>::write(Writer& writer, const regional::Regional& value) {
  writer.begin_object();
  writer.key("custom");
  writer.boolean(value.custom);
  writer.key("order");
  write_to(writer, value.order);
  writer.key("clock24");
  writer.boolean(value.clock24);
  writer.key("week_start");
  writer.integer(value.week_start);
  writer.end_object();
}

} // namespace tov::json
