/*
 * Reads answer headers and refresh texts by strict matching: a piece that does not fit ends the
 * reading with false, none or BadRange instead of a guess. Small parsers for digits, months and
 * clocks build up to parse_http_date, which retry_after falls back on when the value is no number.
 * read_refresh feeds both refresh functions, and content_range checks its numbers through
 * header_number and range_number. Nothing is kept between calls, so they may come in any order.
 */
#include "engine/download/download_answer.hpp"

#include "base/ascii.hpp"
#include "base/decimal.hpp"
#include "base/white_space.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

#include "base/text_case.hpp"

namespace tov::download {
namespace {

// The header text rule: a value with any other byte counts as absent.
std::optional<std::string_view> plain_header(const http::HeaderMap& headers, std::string_view name) {
  auto value = headers.get(name);
  if (!value || !ascii::is_visible_or_tab(*value))
    return std::nullopt;
  return value;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

std::optional<int> two_digits(std::string_view text) {
  // The cast matters: std::isdigit is undefined for a negative char, which a byte above 7F can be.
  if (text.size() != 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
      !std::isdigit(static_cast<unsigned char>(text[1])))
    return std::nullopt;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

std::optional<int> digits(std::string_view text, std::size_t count) {
  // Callers ask for at most four digits, so `value` cannot overflow an int.
  if (text.size() != count)
    return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int> month_of(std::string_view name) {
  static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // January is 0, as std::tm counts and as the table in to_time is indexed. Letter case must match
  // exactly.
  for (std::size_t i = 0; i < months.size(); ++i)
    if (name == months[i])
      return static_cast<int>(i);
  return std::nullopt;
}

bool valid_weekday(std::string_view name, bool long_form) {
  static constexpr std::array<std::string_view, 7> short_names{"Mon", "Tue", "Wed", "Thu",
                                                               "Fri", "Sat", "Sun"};
  static constexpr std::array<std::string_view, 7> long_names{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                              "Friday", "Saturday", "Sunday"};
  const auto& names = long_form ? long_names : short_names;
  // Checks only that the name is a weekday; it is not compared with the date.
  return std::find(names.begin(), names.end(), name) != names.end();
}

// "HH:MM:SS"
bool parse_clock(std::string_view text, std::tm& out) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':')
    return false;
  auto h = two_digits(text.substr(0, 2)), m = two_digits(text.substr(3, 2)),
       s = two_digits(text.substr(6, 2));
  // Second 60 is allowed for a leap second, which timegm carries into the next minute. `out` is
  // written only once the whole clock has passed.
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60)
    return false;
  out.tm_hour = *h;
  out.tm_min = *m;
  out.tm_sec = *s;
  return true;
}

std::optional<std::chrono::system_clock::time_point> to_time(std::tm& parts) {
  static constexpr std::array<int, 12> month_days{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Checked here because timegm does not refuse a day past the month's end but carries it over: 31
  // April would become 1 May. The index relies on month_of giving 0 to 11.
  if (parts.tm_mday < 1 || parts.tm_mday > month_days[static_cast<std::size_t>(parts.tm_mon)])
    return std::nullopt;
  // Reads the parts as UTC whatever the machine's time zone, as HTTP dates are in GMT.
  time_t seconds = ::timegm(&parts);
  if (seconds == static_cast<time_t>(-1))
    return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

// A number of an answer header: an optional "+", then decimal digits only,
// within 64 bits.
std::optional<std::uint64_t> header_number(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  return decimal::parse(text);
}

} // namespace

bool is_html_media_type(std::optional<std::string_view> content_type) {
  if (!content_type)
    return false;
  // "text/html; charset=utf-8" leaves "text/html". With no ";" find gives npos and substr takes
  // the whole value.
  std::string_view media = text::trim_ascii(content_type->substr(0, content_type->find(';')));
  return text::ascii_iequals(media, "text/html") || text::ascii_iequals(media, "application/xhtml+xml");
}

bool is_html_content_type(const http::HeaderMap& headers) {
  return is_html_media_type(plain_header(headers, "Content-Type"));
}

bool looks_like_web_page(std::string_view name, std::optional<std::string_view> content_type) {
  if (is_html_media_type(content_type))
    return true;
  // Only the part after the last separator counts, so a dot in a folder name is not taken for an
  // extension.
  std::string_view last =
      name.substr(name.find_last_of("/\\") == std::string_view::npos ? 0 : name.find_last_of("/\\") + 1);
  auto dot = last.rfind('.');
  // A name whose only dot comes first has no extension: ".html" is no page, "a.html" is.
  if (dot == std::string_view::npos || dot == 0)
    return false;
  std::string_view extension = last.substr(dot + 1);
  for (std::string_view page : {"htm", "html", "xhtml", "shtml"})
    if (text::ascii_iequals(extension, page))
      return true;
  return false;
}

bool is_bot_check(int status, const http::HeaderMap& headers) {
  if (status != 403)
    return false;
  auto value = headers.get("cf-mitigated");
  return value && value->size() == 9 && text::ascii_iequals(*value, "challenge");
}

std::optional<std::chrono::system_clock::time_point> parse_http_date(std::string_view text) {
  // Zeroed because the forms below fill in only the date and clock fields. Each form tests length
  // and separators before it cuts at fixed offsets, which rely on those tests.
  std::tm parts{};
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
  if (text.size() == 29 && text.substr(3, 2) == ", " && text.substr(25) == " GMT" && text[7] == ' ' &&
      text[11] == ' ' && text[16] == ' ') {
    auto day = two_digits(text.substr(5, 2));
    auto month = month_of(text.substr(8, 3));
    auto year = digits(text.substr(12, 4), 4);
    if (!valid_weekday(text.substr(0, 3), false) || !day || !month || !year ||
        !parse_clock(text.substr(17, 8), parts))
      return std::nullopt;
    parts.tm_mday = *day;
    parts.tm_mon = *month;
    parts.tm_year = *year - 1900;
    return to_time(parts);
  }
  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
  if (auto comma = text.find(", "); comma != std::string_view::npos && comma >= 6 && text.ends_with(" GMT")) {
    // The comma is at 6 or later because the shortest full weekdays, such as "Sunday", have six
    // letters. After it the width is fixed: nine for the date, one space, eight for the clock and
    // four for " GMT" make 22.
    std::string_view rest = text.substr(comma + 2);
    if (rest.size() == 22 && rest[2] == '-' && rest[6] == '-' && rest[9] == ' ') {
      auto day = two_digits(rest.substr(0, 2));
      auto month = month_of(rest.substr(3, 3));
      auto year = two_digits(rest.substr(7, 2));
      if (!valid_weekday(text.substr(0, comma), true) || !day || !month || !year ||
          !parse_clock(rest.substr(10, 8), parts))
        return std::nullopt;
      parts.tm_mday = *day;
      parts.tm_mon = *month;
      // tm_year counts from 1900, and two digits below 70 mean the 2000s: 94 stays 94 for 1994, 25
      // becomes 125 for 2025.
      parts.tm_year = *year < 70 ? *year + 100 : *year;
      return to_time(parts);
    }
    // The form still to come has no comma, so there is nothing left to try.
    return std::nullopt;
  }
  // asctime: "Sun Nov  6 08:49:37 1994"
  if (text.size() == 24 && text[3] == ' ' && text[7] == ' ' && text[10] == ' ' && text[19] == ' ') {
    std::string_view day_text = text.substr(8, 2);
    // A one-digit day is padded with a space: " 6" becomes "6", and digits is then asked for one
    // digit.
    if (day_text[0] == ' ')
      day_text.remove_prefix(1);
    auto day = digits(day_text, day_text.size());
    auto month = month_of(text.substr(4, 3));
    auto year = digits(text.substr(20, 4), 4);
    if (day_text.empty() || !valid_weekday(text.substr(0, 3), false) || !day || !month || !year ||
        !parse_clock(text.substr(11, 8), parts))
      return std::nullopt;
    parts.tm_mday = *day;
    parts.tm_mon = *month;
    parts.tm_year = *year - 1900;
    return to_time(parts);
  }
  return std::nullopt;
}

std::optional<std::chrono::nanoseconds> retry_after(const http::HeaderMap& headers,
                                                    std::chrono::system_clock::time_point now) {
  auto value = plain_header(headers, "Retry-After");
  if (!value)
    return std::nullopt;
  std::string_view text = text::trim_ascii(*value);
  if (auto seconds = header_number(text)) {
    // Beyond what a duration holds, the wait is as long as it gets.
    constexpr std::uint64_t k_most =
        static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count() / 1'000'000'000);
    // Capped while still unsigned, because the return converts seconds to nanoseconds. The most
    // that fits is 9223372036 s, about 292 years; "120" simply gives 120 s.
    return std::chrono::seconds(static_cast<std::int64_t>(std::min(*seconds, k_most)));
  }
  auto date = parse_http_date(text);
  if (!date)
    return std::nullopt;
  // A date that has passed still gives a value: zero means no wait is left, none means the header
  // held nothing readable.
  if (*date <= now)
    return std::chrono::nanoseconds::zero();
  // The system clock counts in units of 100 ns or finer here; keep 100 ns.
  auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(*date - now);
  return wait - wait % std::chrono::nanoseconds(100);
}

namespace {

struct ReadRefresh {
  double seconds = 0;
  std::string target; // decoded and unquoted; empty when none is named
};

// "5; url='/next'": the delay and the address text. References are decoded
// first, so that a quote written as "&quot;" is a quote; a quoted address
// ends at its closing quote.
std::optional<ReadRefresh> read_refresh(std::string_view text, const EntityDecoder& decode_entities) {
  // A delay with no separator, as in "5", gives none.
  auto separator = text.find_first_of(";,");
  if (separator == std::string_view::npos)
    return std::nullopt;
  std::string_view number = text::trim_ascii(text.substr(0, separator));
  std::string_view digits_part = number;
  // from_chars refuses a leading "+", so one is dropped; "+-5" and "++5" keep theirs and fail.
  if (digits_part.starts_with('+') && digits_part.size() > 1 && digits_part[1] != '-' &&
      digits_part[1] != '+')
    digits_part.remove_prefix(1);
  double seconds = 0;
  auto [end, error] = std::from_chars(digits_part.data(), digits_part.data() + digits_part.size(), seconds);
  // `end` must reach the last character, so "5s" fails while "0.5" passes. from_chars also reads
  // "inf" and "nan", which isfinite turns down.
  if (digits_part.empty() || error != std::errc() || end != digits_part.data() + digits_part.size() ||
      !std::isfinite(seconds) || seconds < 0)
    return std::nullopt;

  // `rest` is a view into this string, so it has to live until the return copies the target out.
  const std::string decoded =
      decode_entities ? decode_entities(text.substr(separator + 1)) : std::string(text.substr(separator + 1));
  std::string_view rest = text::trim_ascii(decoded);
  if (starts_with_ignoring_case(rest, "url")) {
    std::string_view after = text::trim_ascii(rest.substr(3));
    // The word url is dropped only when "=" follows; "urls.html" is itself an address and stays
    // whole.
    if (after.starts_with('='))
      rest = text::trim_ascii(after.substr(1));
  }
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
    const char quote = rest.front();
    rest.remove_prefix(1);
    // "'/a' x" gives "/a". With no closing quote find gives npos and everything left is kept.
    rest = rest.substr(0, rest.find(quote));
  }
  return ReadRefresh{seconds, std::string(text::trim_ascii(rest))};
}

} // namespace

std::optional<RefreshTarget> refresh_target(std::string_view text, const url::Url& page,
                                            const EntityDecoder& decode_entities) {
  auto refresh = read_refresh(text, decode_entities);
  if (!refresh)
    return std::nullopt;
  auto address = page.join(refresh->target);
  if (!address || (address->scheme() != "http" && address->scheme() != "https") ||
      address->serialize() == page.serialize())
    return std::nullopt;
  // Capping before the cast keeps a huge delay within what nanoseconds can hold; 3600 becomes 10
  // s.
  auto delay = std::chrono::duration<double>(std::min(refresh->seconds, 10.0));
  return RefreshTarget{std::chrono::duration_cast<std::chrono::nanoseconds>(delay), std::move(*address)};
}

bool refresh_leads_nowhere(std::string_view text, const url::Url& page,
                           const EntityDecoder& decode_entities) {
  auto refresh = read_refresh(text, decode_entities);
  // Not the plain opposite of refresh_target: unreadable text gives none there and false here. "0;
  // url=mailto:x" answers true.
  if (!refresh || refresh->target.empty())
    return false;
  auto address = page.join(refresh->target);
  return !address || (address->scheme() != "http" && address->scheme() != "https");
}

std::expected<std::uint64_t, BadRange> range_number(std::optional<std::uint64_t> parsed,
                                                    std::string_view header) {
  // `parsed` arrives already read, so the error can carry the whole header, not just the piece
  // that failed.
  if (!parsed)
    return std::unexpected(BadRange{std::string(header)});
  return *parsed;
}

std::expected<ContentRange, BadRange> content_range(const http::HeaderMap& headers) {
  auto value = plain_header(headers, "Content-Range");
  if (!value)
    return std::unexpected(BadRange{"a partial answer without a readable Content-Range"});
  // "bytes FIRST-LAST/TOTAL", each number read on its own (blanks around it
  // and a "+" before it allowed), and a range that lies inside the file.
  std::string_view text = text::trim_ascii(*value);
  // Built before the parsing so that the failures below report the header as sent, untrimmed.
  BadRange bad{text.empty() ? std::string("an empty Content-Range") : std::string(*value)};
  if (!text.starts_with("bytes "))
    return std::unexpected(bad);
  std::string_view rest = text.substr(6);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::unexpected(bad);
  std::string_view range = rest.substr(0, slash);
  std::string_view total = text::trim_ascii(rest.substr(slash + 1));
  auto dash = range.find('-');
  if (dash == std::string_view::npos)
    return std::unexpected(bad);
  auto start = header_number(text::trim_ascii(range.substr(0, dash)));
  auto end = header_number(text::trim_ascii(range.substr(dash + 1)));
  // Both ends are inclusive, so equal ends are a range of one byte: "bytes 0-0/5" passes, "bytes
  // 5-4/9" does not.
  if (!start || !end || *end < *start)
    return std::unexpected(bad);
  ContentRange result{*start, *end, std::nullopt};
  if (total != "*") {
    auto number = range_number(header_number(total), *value);
    if (!number)
      return std::unexpected(number.error());
    // The last index must lie below the total: with an end of 99, a total of 100 passes and 99
    // fails. For "*" there is nothing to compare and the total stays none.
    if (*number <= *end)
      return std::unexpected(bad);
    result.total = *number;
  }
  return result;
}

} // namespace tov::download
