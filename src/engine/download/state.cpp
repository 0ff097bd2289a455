/*
 * Turns a resume state into JSON text and back, and moves that text to and from disk. Saving
 * copies the state into a private record, strips passwords, serializes it and hands the text to
 * the own-file writer; loading reads the file through one descriptor, parses the record, folds an
 * older validator field into the current ones and checks the version last. The field tables in the
 * middle define the JSON keys for both directions. The text checks for entity tags and HTTP dates
 * decide where that older validator goes. Nothing is shared between calls.
 */
#include "engine/download/state.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/decimal.hpp"
#include "base/json_record.hpp"
#include "engine/core/engine_error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::state {
namespace {

// The file's record as it is read and written; addresses stay texts here and
// become Url values once the whole file has been read.
struct Record {
  std::uint32_t version = 0;
  // Both addresses pass through AddressCodec when read, which is what lets the loader parse them
  // again later without testing the result.
  std::string url;
  std::string final_url;
  std::filesystem::path dest;
  std::uint64_t size = 0;
  Validators validators;
  std::vector<SavedSegment> segments;
  std::optional<std::string> content_type;
  std::optional<verify::Hash> checksum;
  bool asked_as_tov = false;
  bool final_get = false;
  // An earlier format's single validator: read, folded in, never written.
  std::optional<std::string> validator;
};

// A string that parses as an absolute address.
struct AddressCodec {
  static json::Result<std::string> read(json::Reader& reader) {
    std::string_view text = TRY(reader.read_string());
    // Refusing a bad address here makes it a reader error, so the caller sees it as a malformed
    // file like any other wrong value. The text is kept as it stood, not in the parser's
    // normalized form.
    if (!url::Url::parse(text))
      return std::unexpected(reader.invalid_value("an absolute address"));
    return std::string(text);
  }
  static void write(json::Writer& writer, const std::string& value) { writer.string(value); }
};

} // namespace
} // namespace tov::state

// A specialization has to sit in a namespace enclosing its template, hence the break in
// tov::state. These tables must also come before the json::read and json::write calls below that
// use them.
template <> struct tov::json::Describe<tov::state::Validators> {
  static constexpr std::string_view name = "Validators";
  static constexpr auto fields = std::tuple{
      json::field("etag", &tov::state::Validators::etag),
      json::field("etag_host", &tov::state::Validators::etag_host),
      json::field("last_modified", &tov::state::Validators::last_modified),
  };
};

template <> struct tov::json::Describe<tov::state::SavedSegment> {
  static constexpr std::string_view name = "SavedSegment";
  static constexpr auto fields = std::tuple{
      json::field("start", &tov::state::SavedSegment::start),
      json::field("cursor", &tov::state::SavedSegment::cursor),
      json::field("end", &tov::state::SavedSegment::end),
  };
};

template <> struct tov::json::Describe<tov::state::Record> {
  using R = tov::state::Record;
  static constexpr std::string_view name = "ResumeState";
  // The quoted keys are the file format: renaming a member is harmless, but renaming a key cuts
  // off files already on disk. The address codec guards both directions' texts, and the last entry
  // is written only when set, which saving never does.
  static constexpr auto fields = std::tuple{
      json::field("version", &R::version),
      json::field("url", &R::url).codec<tov::state::AddressCodec>(),
      json::field("final_url", &R::final_url).codec<tov::state::AddressCodec>(),
      json::field("dest", &R::dest),
      json::field("size", &R::size),
      json::field("validators", &R::validators).or_default(),
      json::field("segments", &R::segments),
      json::field("content_type", &R::content_type),
      json::field("checksum", &R::checksum),
      json::field("asked_as_tov", &R::asked_as_tov).write_if_true(),
      json::field("final_get", &R::final_get).write_if_true(),
      json::field("validator", &R::validator).write_if_present(),
  };
};

namespace tov::state {
namespace {

using decimal::is_digits;

// Expects digits already checked; another character would give a meaningless value. Callers pass
// one or two digits, so the int can't overflow: "49" goes 4, then 4 * 10 + 9 = 49.
int number(std::string_view digits) {
  int value = 0;
  for (char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

constexpr std::array<std::string_view, 7> k_days = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> k_long_days = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                         "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> k_months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Exact, case-sensitive match: "Nov" is found among the months, "nov" is not.
template <std::size_t N> bool one_of(std::string_view text, const std::array<std::string_view, N>& names) {
  for (auto name : names)
    if (text == name)
      return true;
  return false;
}

// "08:49:37"
bool is_time(std::string_view t) {
  // The size test comes first so the indexing stays in range, and each digit test precedes its
  // number() call. Seconds may reach 60 for a leap second: "23:59:60" passes, "24:00:00" does not.
  return t.size() == 8 && t[2] == ':' && t[5] == ':' && is_digits(t.substr(0, 2)) &&
         is_digits(t.substr(3, 2)) && is_digits(t.substr(6, 2)) && number(t.substr(0, 2)) < 24 &&
         number(t.substr(3, 2)) < 60 && number(t.substr(6, 2)) <= 60;
}

// Knows nothing of the month, so 31 is accepted beside any month name.
bool is_day(std::string_view d) {
  return is_digits(d) && number(d) >= 1 && number(d) <= 31;
}

} // namespace

std::optional<std::string> Validators::validator_for(std::optional<std::string_view> host) const {
  // An entity tag is only compared on the host that issued it. With a tag stored for host A,
  // asking for host B skips the tag and falls back to the date; two absent hosts compare equal, so
  // the tag is used.
  if (etag && etag_host == host)
    return etag;
  return last_modified;
}

std::filesystem::path state_path(const std::filesystem::path& target) {
  std::filesystem::path out = target;
  // += joins the text without a separator, where /= would make a child path: "a.iso" becomes
  // "a.iso.tov.json".
  out += k_state_suffix;
  return out;
}

bool is_strong_etag(std::string_view text) {
  // The length test keeps a lone quote from serving as both ends; an empty tag, just two quotes,
  // passes. A weak tag such as W/"x" fails on its first character.
  return text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
         text.substr(1, text.size() - 2).find('"') == std::string_view::npos;
}

// Tries the three layouts by fixed positions, each guarded by a length or comma test before
// anything is indexed. Only the form is checked: the weekday is not compared with the date.
bool is_http_date(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  if (text.size() == 29 && text.substr(3, 2) == ", " && one_of(text.substr(0, 3), k_days) && text[7] == ' ' &&
      is_day(text.substr(5, 2)) && one_of(text.substr(8, 3), k_months) && text[11] == ' ' &&
      is_digits(text.substr(12, 4)) && text[16] == ' ' && is_time(text.substr(17, 8)) &&
      text.substr(25) == " GMT")
    return true;
  // "Sunday, 06-Nov-94 08:49:37 GMT"
  if (std::size_t comma = text.find(", ");
      comma != std::string_view::npos && one_of(text.substr(0, comma), k_long_days)) {
    // What follows the comma has a fixed length, whatever the weekday's: 9 characters of date, a
    // space, 8 of time and 4 for " GMT" make 22.
    std::string_view rest = text.substr(comma + 2);
    return rest.size() == 22 && is_day(rest.substr(0, 2)) && rest[2] == '-' &&
           one_of(rest.substr(3, 3), k_months) && rest[6] == '-' && is_digits(rest.substr(7, 2)) &&
           rest[9] == ' ' && is_time(rest.substr(10, 8)) && rest.substr(18) == " GMT";
  }
  // "Sun Nov  6 08:49:37 1994"
  if (text.size() == 24 && one_of(text.substr(0, 3), k_days) && text[3] == ' ' &&
      one_of(text.substr(4, 3), k_months) && text[7] == ' ' && text[10] == ' ' &&
      is_time(text.substr(11, 8)) && text[19] == ' ' && is_digits(text.substr(20, 4))) {
    // This form pads a one-digit day with a space, which the digit test would refuse, so " 6" is
    // cut to "6" first.
    std::string_view day = text.substr(8, 2);
    if (day[0] == ' ')
      day.remove_prefix(1);
    return is_day(day);
  }
  return false;
}

bool same_address(const url::Url& item_url, const url::Url& state_url) {
  return item_url.without_password() == state_url.without_password();
}

std::expected<std::string, StateFileError> resume_state_text(const ResumeState& state) {
  // Passwords are dropped here, on the way into the record, so every save goes through it. The old
  // validator stays empty and is therefore left out of the text.
  Record record{
      .version = state.version,
      .url = state.url.without_password().serialize(),
      .final_url = state.final_url.without_password().serialize(),
      .dest = state.dest,
      .size = state.size,
      .validators = state.validators,
      .segments = state.segments,
      .content_type = state.content_type,
      .checksum = state.checksum,
      .asked_as_tov = state.asked_as_tov,
      .final_get = state.final_get,
      .validator = std::nullopt,
  };
  // Can fail on the content itself, for instance a target path that is not UTF-8.
  auto text = json::write(record);
  if (!text)
    return std::unexpected(
        StateFileError{StateFileError::Kind::unwritable, {}, 0, text.error().description()});
  return std::move(*text);
}

namespace detail {

std::expected<i18n::FileIdentity, i18n::IoError>
save_resume_state(const i18n::detail::FileOps& ops, const ResumeState& state,
                  const std::filesystem::path& path, std::optional<i18n::FileIdentity> replaces) {
  // The text is complete before any file operation starts, so a state that cannot be written
  // leaves the path untouched. The error carries no path, so its message is the writer's text
  // alone.
  auto text = resume_state_text(state);
  if (!text)
    return std::unexpected(i18n::IoError(i18n::IoErrorKind::other, 0, text.error().message()));
  return i18n::detail::save_own_file(ops, path, *text, replaces);
}

} // namespace detail

std::expected<i18n::FileIdentity, i18n::IoError>
save_resume_state(const ResumeState& state, const std::filesystem::path& path,
                  std::optional<i18n::FileIdentity> replaces) {
  return detail::save_resume_state(i18n::detail::FileOps::system(), state, path, replaces);
}

std::expected<void, i18n::IoError> save_resume_state(const ResumeState& state,
                                                     const std::filesystem::path& path) {
  // Looks up which regular file is there now and passes its identity on as the one that may be
  // replaced.
  auto saved = save_resume_state(state, path, i18n::regular_file_at(path));
  if (!saved)
    return std::unexpected(std::move(saved).error());
  return {};
}

namespace {

// The whole file, read from the file itself: a link at the path is refused
// (ELOOP), as is anything but a regular file.
std::expected<std::pair<std::string, i18n::FileIdentity>, int>
read_own_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a planted FIFO from holding the open.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd)
    return std::unexpected(errno);
  // Asks the open descriptor, not the path, so the type check and the identity returned below
  // concern the very file whose bytes are read, even if the name is changed meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return std::unexpected(errno);
  if (S_ISDIR(st.st_mode))
    return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode))
    return std::unexpected(EINVAL);
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A read interrupted by a signal has lost nothing and is repeated; other failures end the
    // call, and the text gathered so far is discarded.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(errno);
    if (n == 0)
      break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return std::pair{std::move(text), i18n::FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                                       static_cast<std::uint64_t>(st.st_ino)}};
}

} // namespace

std::string StateFileError::message() const {
  std::string why;
  switch (kind) {
  case Kind::unreadable:
    // For this kind the code began as an errno value, so narrowing it back to int loses nothing.
    why = std::strerror(static_cast<int>(code));
    break;
  case Kind::malformed:
  case Kind::unwritable:
    why = detail;
    break;
  case Kind::unsupported_version:
    why = fmt::format("unsupported version {}", code);
    break;
  }
  return path.empty() ? why : fmt::format("{}: {}", path, why);
}

std::expected<ResumeState, StateFileError> read_resume_state(const std::filesystem::path& path) {
  auto stored = read_state_file(path);
  if (!stored)
    return std::unexpected(std::move(stored).error());
  return std::move(stored->state);
}

std::expected<StoredState, StateFileError> read_state_file(const std::filesystem::path& path) {
  auto file = read_own_file(path);
  if (!file)
    return std::unexpected(
        StateFileError{StateFileError::Kind::unreadable, download::path_text(path), file.error(), {}});
  auto state = read_resume_state_text(file->first);
  if (!state) {
    // The text parser does not know where its text came from, so the path is filled in here for
    // the message.
    state.error().path = download::path_text(path);
    return std::unexpected(std::move(state).error());
  }
  return StoredState{std::move(*state), file->second};
}

std::expected<ResumeState, StateFileError> read_resume_state_text(std::string_view text) {
  auto read = json::read<Record>(text);
  if (!read)
    return std::unexpected(StateFileError{StateFileError::Kind::malformed, {}, 0, read.error().message()});
  Record& r = *read;
  // Both parse: the codec checked them.
  url::Url address = url::Url::parse(r.url)->without_password();
  // Stripped again on loading, so a file that does hold a password does not pass it on.
  url::Url final_address = url::Url::parse(r.final_url)->without_password();

  Validators validators = r.validators;
  // The old field counts only when none of the three newer ones is set. A strong tag is tied to
  // the final address's host, as validator_for needs; a date goes to last_modified; anything else,
  // such as a weak tag, is dropped.
  if (r.validator && !validators.etag && !validators.etag_host && !validators.last_modified) {
    if (is_strong_etag(*r.validator)) {
      validators.etag = r.validator;
      if (auto host = final_address.host_str())
        validators.etag_host = std::string(*host);
    } else if (is_http_date(*r.validator)) {
      validators.last_modified = r.validator;
    }
  }
  // Comes after parsing, so a file of another version whose fields also don't fit is reported as
  // malformed, not as an unsupported version.
  if (r.version != 1)
    return std::unexpected(StateFileError{StateFileError::Kind::unsupported_version, {}, r.version, {}});
  return ResumeState{
      .version = r.version,
      .url = std::move(address),
      .final_url = std::move(final_address),
      .dest = std::move(r.dest),
      .size = r.size,
      .validators = std::move(validators),
      .segments = std::move(r.segments),
      .content_type = std::move(r.content_type),
      .checksum = std::move(r.checksum),
      .asked_as_tov = r.asked_as_tov,
      .final_get = r.final_get,
  };
}

} // namespace tov::state
