/*
 * Parses an address, or a single component of one, with a state machine that walks over decoded
 * code points and writes straight into a `Url`. Parser::parse starts at the scheme with an
 * optional base, and Parser::parse_into starts in a given state to replace one part of an existing
 * address. Machine::run hands the current code point to the step for the current state; the step
 * fills `buffer_` or a component, picks the next state and may move the pointer back to have a
 * code point read again. Steps rely on what earlier ones have set, above all the scheme, which
 * decides how backslashes, hosts and default ports are treated.
 */
#include "base/url_parser.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "base/percent_encoding.hpp"
#include "base/url_unicode.hpp"
#include "base/utf8.hpp"

namespace tov::url::detail {

namespace {

// Lies beyond the last Unicode code point, 0x10FFFF, so no decoded input can be mistaken for the
// end, not even U+0000.
constexpr char32_t k_eof = 0xFFFFFFFF;

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

// "C|" is accepted as input, but stored paths use "C:", the form this test looks for.
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Segments are compared while still percent-encoded, so the escaped spellings of the dot have to
// be recognised too, in either letter case.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

// Leading/trailing C0 controls and spaces go only when a whole address is
// parsed; tabs and newlines go everywhere (they come from wrapped text).
std::u32string prepare_input(std::string_view bytes, bool strip_ends) {
  std::u32string decoded = decode_utf8(bytes);
  std::size_t begin = 0;
  std::size_t end = decoded.size();
  if (strip_ends) {
    while (begin < end && is_c0_control_or_space(decoded[begin]))
      ++begin;
    while (end > begin && is_c0_control_or_space(decoded[end - 1]))
      --end;
  }
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (!is_tab_or_newline(decoded[i]))
      out.push_back(decoded[i]);
  return out;
}

} // namespace

// Runs once over one input. run advances the pointer after each step, so `--pointer_` in a step
// means "read this code point again in the next state", and `++pointer_` skips one. `special_`
// must follow url_.scheme_, so a step that changes the scheme sets both. The machine refers to the
// Url and the base without owning them.
class Machine {
public:
  Machine(Url& url, const Url* base, std::u32string input, std::optional<State> state_override)
      : url_(url), base_(base), input_(std::move(input)), override_(state_override),
        state_(state_override.value_or(State::scheme_start)), special_(is_special_scheme(url.scheme_)) {}

  std::expected<void, Refusal> run();

private:
  using Step = std::expected<bool, Refusal>; // true: the run is over (a setter's early return)

  // Positions outside the input, on either side, read as k_eof, so looking ahead needs no bounds
  // check.
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size() ? input_[static_cast<std::size_t>(i)]
                                                                 : k_eof;
  }
  // The code point after the current one, and the one after that.
  char32_t next(std::ptrdiff_t ahead = 1) const { return at(pointer_ + ahead); }
  bool remaining_starts_with_two_slashes() const { return next(1) == '/' && next(2) == '/'; }

  // Whether the code points from `from` on start with a Windows drive letter.
  bool starts_with_windows_drive_letter(std::ptrdiff_t from) const {
    const char32_t a = at(from);
    const char32_t b = at(from + 1);
    if (!is_ascii_alpha(a) || (b != ':' && b != '|'))
      return false;
    // "C|/x" and a plain "C|" qualify, "C|x" does not.
    const char32_t after = at(from + 2);
    return after == k_eof || after == '/' || after == '\\' || after == '?' || after == '#';
  }

  bool has_credentials() const { return !url_.username_.empty() || !url_.password_.empty(); }

  // A relative address keeps the base's user, host and port.
  void take_base_authority() {
    // Needs a base: the relative states are entered from no_scheme and scheme after both have
    // tested base_ for null.
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
      return;
    if (!path.empty())
      path.pop_back();
  }

  // A refusal carries either a kind, from here, or a reason in words, from refuse.
  static std::unexpected<Refusal> fail(ParseErrorKind kind) { return std::unexpected(Refusal{kind, {}}); }
  // The reason is a view; each caller passes a string literal, so it stays valid after the machine
  // is gone.
  static std::unexpected<Refusal> refuse(std::string_view reason) {
    return std::unexpected(Refusal{std::nullopt, reason});
  }

  std::expected<Host, Refusal> parse_buffer_as_host() const {
    auto host = parse_host(buffer_, special_ ? HostKind::special : HostKind::opaque);
    if (!host)
      return fail(host.error());
    return std::move(*host);
  }

  Step scheme_start(char32_t c);
  Step scheme(char32_t c);
  Step no_scheme(char32_t c);
  Step special_relative_or_authority(char32_t c);
  Step path_or_authority(char32_t c);
  Step relative(char32_t c);
  Step relative_slash(char32_t c);
  Step special_authority_slashes(char32_t c);
  Step special_authority_ignore_slashes(char32_t c);
  Step authority(char32_t c);
  Step host(char32_t c);
  Step port(char32_t c);
  Step file(char32_t c);
  Step file_slash(char32_t c);
  Step file_host(char32_t c);
  Step path_start(char32_t c);
  Step path(char32_t c);
  Step opaque_path(char32_t c);
  Step query(char32_t c);
  Step fragment(char32_t c);

  Url& url_;
  // Null when there is no base, as in every parse_into run.
  const Url* base_;
  std::u32string input_;
  // Set when a single component is parsed. Steps then end the run once that component is done, and
  // delimiters of later components are handled differently.
  std::optional<State> override_;
  State state_;
  bool special_;
  // Signed, because it is -1 for a moment when a step rewinds from the first code point.
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_; // UTF-8
  // Kept by authority alone, which has to rewind by code points while the buffer's size counts
  // bytes: "é" is one code point but two bytes.
  std::size_t buffer_code_points_ = 0;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  // Set at the first ':' of the user information and kept across further '@' signs, so later text
  // goes on in the password.
  bool password_token_seen_ = false;
};

// The end of input is also handed to a step, so that each state can finish its component. The loop
// stops after a step that leaves the pointer at the end; a step that still needs another state to
// see the end moves the pointer back first.
std::expected<void, Refusal> Machine::run() {
  while (true) {
    const char32_t c = at(pointer_);
    Step step = true;
    switch (state_) {
    case State::scheme_start:
      step = scheme_start(c);
      break;
    case State::scheme:
      step = scheme(c);
      break;
    case State::no_scheme:
      step = no_scheme(c);
      break;
    case State::special_relative_or_authority:
      step = special_relative_or_authority(c);
      break;
    case State::path_or_authority:
      step = path_or_authority(c);
      break;
    case State::relative:
      step = relative(c);
      break;
    case State::relative_slash:
      step = relative_slash(c);
      break;
    case State::special_authority_slashes:
      step = special_authority_slashes(c);
      break;
    case State::special_authority_ignore_slashes:
      step = special_authority_ignore_slashes(c);
      break;
    case State::authority:
      step = authority(c);
      break;
    case State::host:
    case State::hostname:
      step = host(c);
      break;
    case State::port:
      step = port(c);
      break;
    case State::file:
      step = file(c);
      break;
    case State::file_slash:
      step = file_slash(c);
      break;
    case State::file_host:
      step = file_host(c);
      break;
    case State::path_start:
      step = path_start(c);
      break;
    case State::path:
      step = path(c);
      break;
    case State::opaque_path:
      step = opaque_path(c);
      break;
    case State::query:
      step = query(c);
      break;
    case State::fragment:
      step = fragment(c);
      break;
    }
    if (!step)
      return std::unexpected(step.error());
    if (*step)
      return {};
    // The pointer can be -1 after a rewind, which also reads as k_eof; without the second test
    // such a run would stop before it had read anything.
    if (at(pointer_) == k_eof && pointer_ >= 0)
      return {};
    ++pointer_;
  }
}

Machine::Step Machine::scheme_start(char32_t c) {
  if (is_ascii_alpha(c)) {
    buffer_.push_back(static_cast<char>(ascii_lower(c)));
    state_ = State::scheme;
  } else if (!override_) {
    // No scheme can start here, so the same code point is read again as the start of a relative
    // address.
    state_ = State::no_scheme;
    --pointer_;
  } else {
    return refuse("not a valid scheme");
  }
  return false;
}

Machine::Step Machine::scheme(char32_t c) {
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(static_cast<char>(ascii_lower(c)));
    return false;
  }
  if (c == ':') {
    // All tests come before the scheme is assigned, so a refused change leaves the address as it
    // was.
    if (override_) {
      const bool buffer_special = is_special_scheme(buffer_);
      if (special_ != buffer_special)
        return refuse("cannot switch between a special and a non-special scheme");
      if ((has_credentials() || url_.port_) && buffer_ == "file")
        return refuse("a file URL cannot have a username, password or port");
      if (url_.scheme_ == "file" && std::holds_alternative<EmptyHost>(url_.host_))
        return refuse("a file URL without a host keeps its scheme");
    }
    url_.scheme_ = buffer_;
    special_ = is_special_scheme(url_.scheme_);
    if (override_) {
      if (url_.port_ && url_.port_ == default_port(url_.scheme_))
        url_.port_.reset();
      return true;
    }
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = State::file;
    } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      // With a base of the same scheme, "http:x" is relative to that base; without one,
      // special_authority_slashes reads x as the host.
      state_ = State::special_relative_or_authority;
    } else if (special_) {
      state_ = State::special_authority_slashes;
    } else if (next() == '/') {
      state_ = State::path_or_authority;
      // Skips the first slash, so path_or_authority looks at the second.
      ++pointer_;
    } else {
      url_.opaque_path_ = true;
      // opaque_path appends to path_[0], so that one string must exist first.
      url_.path_.assign(1, std::string{});
      state_ = State::opaque_path;
    }
    return false;
  }
  if (!override_) {
    buffer_.clear();
    state_ = State::no_scheme;
    // What looked like a scheme was not one, as in "a/b". run moves the pointer on to 0, and
    // no_scheme sees the whole input again.
    pointer_ = -1; // start over from the first code point
    return false;
  }
  return refuse("not a valid scheme");
}

Machine::Step Machine::no_scheme(char32_t c) {
  if (base_ == nullptr)
    return fail(ParseErrorKind::relative_url_without_base);
  // An opaque path has no segments to resolve against, so only a fragment can be added: "#f"
  // against "mailto:x@y" gives "mailto:x@y#f".
  if (base_->opaque_path_ && c != '#')
    return fail(ParseErrorKind::relative_url_with_cannot_be_a_base_base);
  if (base_->opaque_path_) {
    url_.scheme_ = base_->scheme_;
    special_ = is_special_scheme(url_.scheme_);
    url_.opaque_path_ = true;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  } else if (base_->scheme_ != "file") {
    state_ = State::relative;
    --pointer_;
  } else {
    state_ = State::file;
    --pointer_;
  }
  return false;
}

Machine::Step Machine::special_relative_or_authority(char32_t c) {
  if (c == '/' && next() == '/') {
    state_ = State::special_authority_ignore_slashes;
    ++pointer_;
  } else {
    state_ = State::relative;
    --pointer_;
  }
  return false;
}

Machine::Step Machine::path_or_authority(char32_t c) {
  if (c == '/') {
    state_ = State::authority;
  } else {
    state_ = State::path;
    --pointer_;
  }
  return false;
}

Machine::Step Machine::relative(char32_t c) {
  url_.scheme_ = base_->scheme_;
  special_ = is_special_scheme(url_.scheme_);
  if (c == '/' || (special_ && c == '\\')) {
    state_ = State::relative_slash;
    return false;
  }
  take_base_authority();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  } else if (c != k_eof) {
    url_.query_.reset();
    shorten_path();
    state_ = State::path;
    --pointer_;
  }
  return false;
}

Machine::Step Machine::relative_slash(char32_t c) {
  if (special_ && (c == '/' || c == '\\')) {
    state_ = State::special_authority_ignore_slashes;
  } else if (c == '/') {
    state_ = State::authority;
  } else {
    // A single slash replaces the whole path but keeps the authority. The slash is already
    // consumed, so path starts with the first segment.
    take_base_authority();
    state_ = State::path;
    --pointer_;
  }
  return false;
}

Machine::Step Machine::special_authority_slashes(char32_t c) {
  if (c == '/' && next() == '/') {
    state_ = State::special_authority_ignore_slashes;
    ++pointer_;
  } else {
    state_ = State::special_authority_ignore_slashes;
    --pointer_;
  }
  return false;
}

Machine::Step Machine::special_authority_ignore_slashes(char32_t c) {
  if (c != '/' && c != '\\') {
    state_ = State::authority;
    --pointer_;
  }
  return false;
}

Machine::Step Machine::authority(char32_t c) {
  if (c == '@') {
    // An earlier '@' turned out to belong to the user information, so it is put back in escaped
    // form: "a@b@h" gives the user name "a%40b" and the host "h".
    if (at_sign_seen_)
      buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // The buffer holds the user information seen so far; the first ":" splits
    // name from password, later ones belong to the password.
    for (char b : buffer_) {
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
      append_percent_encoded(target, std::string_view(&b, 1), EncodeSet::userinfo);
    }
    buffer_.clear();
    buffer_code_points_ = 0;
  } else if (c == k_eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty())
      return fail(ParseErrorKind::empty_host);
    // No '@' followed the buffered text, so it is host and port, and the host state has to read it
    // again. For "host/" the pointer goes back 4 + 1 places from the slash, and run's increment
    // puts it on the "h".
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_code_points_ + 1);
    buffer_.clear();
    buffer_code_points_ = 0;
    state_ = State::host;
  } else {
    utf8::append(buffer_, c);
    ++buffer_code_points_;
  }
  return false;
}

Machine::Step Machine::host(char32_t c) {
  // Hosts of file addresses have rules of their own, so a setter is redirected to file_host with
  // the same code point.
  if (override_ && url_.scheme_ == "file") {
    --pointer_;
    state_ = State::file_host;
    return false;
  }
  // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the last one starts the
  // port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty())
      return fail(ParseErrorKind::empty_host);
    if (override_ == State::hostname)
      return refuse("a host name cannot have a port");
    url_.host_ = TRY(parse_buffer_as_host());
    buffer_.clear();
    state_ = State::port;
    return false;
  }
  if (c == k_eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
    // path_start must see the delimiter itself, since it tells a path from a query or a fragment.
    --pointer_;
    if (special_ && buffer_.empty())
      return fail(ParseErrorKind::empty_host);
    if (override_ && buffer_.empty() && (has_credentials() || url_.port_))
      return refuse("a URL with a username, password or port needs a host");
    url_.host_ = TRY(parse_buffer_as_host());
    buffer_.clear();
    state_ = State::path_start;
    return override_.has_value();
  }
  if (c == '[')
    inside_brackets_ = true;
  else if (c == ']')
    inside_brackets_ = false;
  utf8::append(buffer_, c);
  return false;
}

Machine::Step Machine::port(char32_t c) {
  if (is_ascii_digit(c)) {
    // Leading zeros are allowed, so only the value is bounded, not the length.
    if (buffer_.size() == 1 && buffer_[0] == '0')
      buffer_.clear();
    // At most six digits are kept. Leading zeros are dropped above, so six digits mean at least
    // 100000, which the range check refuses, and stoul never sees a number it cannot hold.
    if (buffer_.size() <= 5)
      buffer_.push_back(static_cast<char>(c));
    return false;
  }
  // When a setter runs, any other character ends the number, so "8080abc" sets 8080, while "abc"
  // has no digits and is refused below.
  if (c == k_eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\') || override_) {
    if (!buffer_.empty()) {
      const unsigned long value = std::stoul(buffer_);
      if (value > std::numeric_limits<std::uint16_t>::max())
        return fail(ParseErrorKind::invalid_port);
      const auto number = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme_) == number)
        url_.port_.reset();
      else
        url_.port_ = number;
      buffer_.clear();
      if (override_)
        return true;
    }
    if (override_)
      return fail(ParseErrorKind::invalid_port);
    state_ = State::path_start;
    --pointer_;
    return false;
  }
  return fail(ParseErrorKind::invalid_port);
}

Machine::Step Machine::file(char32_t c) {
  url_.scheme_ = "file";
  special_ = true;
  // The host is present but empty unless the input or a file base provides one.
  url_.host_ = EmptyHost{};
  if (c == '/' || c == '\\') {
    state_ = State::file_slash;
  } else if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_ = std::string{};
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment_ = std::string{};
      state_ = State::fragment;
    } else if (c != k_eof) {
      url_.query_.reset();
      // Normally the last segment of the base is replaced. Input such as "C|/x" names a drive
      // itself, so the base's path is dropped altogether.
      if (!starts_with_windows_drive_letter(pointer_))
        shorten_path();
      else
        url_.path_.clear();
      state_ = State::path;
      --pointer_;
    }
  } else {
    state_ = State::path;
    --pointer_;
  }
  return false;
}

Machine::Step Machine::file_slash(char32_t c) {
  if (c == '/' || c == '\\') {
    state_ = State::file_host;
    return false;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    if (!starts_with_windows_drive_letter(pointer_) && !base_->path_.empty() &&
        is_normalized_windows_drive_letter(base_->path_[0]))
      url_.path_.push_back(base_->path_[0]);
  }
  state_ = State::path;
  --pointer_;
  return false;
}

Machine::Step Machine::file_host(char32_t c) {
  if (c == k_eof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    if (!override_ && is_windows_drive_letter(buffer_)) {
      // "file://C:/x": the drive letter starts the path; the buffer carries it.
      state_ = State::path;
    } else if (buffer_.empty()) {
      url_.host_ = EmptyHost{};
      if (override_)
        return true;
      state_ = State::path_start;
    } else {
      Host host = TRY(parse_buffer_as_host());
      if (const auto* domain = std::get_if<Domain>(&host); domain != nullptr && domain->name == "localhost")
        host = EmptyHost{};
      url_.host_ = std::move(host);
      if (override_)
        return true;
      buffer_.clear();
      state_ = State::path_start;
    }
    return false;
  }
  utf8::append(buffer_, c);
  return false;
}

Machine::Step Machine::path_start(char32_t c) {
  if (special_) {
    state_ = State::path;
    if (c != '/' && c != '\\')
      --pointer_;
  } else if (!override_ && c == '?') {
    url_.query_ = std::string{};
    state_ = State::query;
  } else if (!override_ && c == '#') {
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  } else if (c != k_eof) {
    state_ = State::path;
    if (c != '/')
      --pointer_;
  } else if (override_ && std::holds_alternative<NoHost>(url_.host_)) {
    url_.path_.emplace_back();
  }
  return false;
}

// Collects one segment in `buffer_`, already encoded, and files it at a slash or at the end of the
// path.
Machine::Step Machine::path(char32_t c) {
  const bool slash = c == '/' || (special_ && c == '\\');
  if (c == k_eof || slash || (!override_ && (c == '?' || c == '#'))) {
    if (is_double_dot_segment(buffer_)) {
      shorten_path();
      // A dot segment at the very end leaves an empty segment, which keeps the trailing slash:
      // "/a/b/.." becomes "/a/", not "/a".
      if (!slash)
        url_.path_.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!slash)
        url_.path_.emplace_back();
    } else {
      // Only the first segment can be a drive letter; "C|" is stored as "C:", the form
      // shorten_path and file_slash look for.
      if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_))
        buffer_[1] = ':';
      url_.path_.push_back(std::move(buffer_));
    }
    // A moved-from string has no specified content, and the dot branches leave theirs in place, so
    // clear it before the next segment.
    buffer_.clear();
    if (c == '?') {
      url_.query_ = std::string{};
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment_ = std::string{};
      state_ = State::fragment;
    }
    return false;
  }
  std::string encoded;
  utf8::append(encoded, c);
  append_percent_encoded(buffer_, encoded, EncodeSet::path);
  return false;
}

Machine::Step Machine::opaque_path(char32_t c) {
  // Relies on path_ holding its one string, which scheme and no_scheme see to before they lead
  // here.
  std::string& path = url_.path_[0];
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  } else if (c == ' ') {
    // A space right before the query or fragment is encoded, so that dropping
    // them later cannot leave a trailing space that a re-parse would strip.
    const char32_t after = next();
    path += (after == '?' || after == '#') ? "%20" : " ";
  } else if (c != k_eof) {
    std::string encoded;
    utf8::append(encoded, c);
    append_percent_encoded(path, encoded, EncodeSet::c0_control);
  }
  return false;
}

// `query_` must already hold a string, since it is appended to without a test; the steps that
// switch to this state set it to an empty one, so "?" alone gives a query that is present but
// empty. In a setter's run '#' is data and gets encoded.
Machine::Step Machine::query(char32_t c) {
  if ((!override_ && c == '#') || c == k_eof) {
    if (c == '#') {
      url_.fragment_ = std::string{};
      state_ = State::fragment;
    }
    return false;
  }
  // Encoding is byte by byte, so each code point can go straight in.
  std::string encoded;
  utf8::append(encoded, c);
  append_percent_encoded(*url_.query_, encoded, special_ ? EncodeSet::special_query : EncodeSet::query);
  return false;
}

// Nothing ends a fragment but the end of input, so further '#' and '?' belong to it. `fragment_`
// must hold a string beforehand.
Machine::Step Machine::fragment(char32_t c) {
  if (c != k_eof) {
    std::string encoded;
    utf8::append(encoded, c);
    append_percent_encoded(*url_.fragment_, encoded, EncodeSet::fragment);
  }
  return false;
}

std::expected<Url, ParseErrorKind> Parser::parse(std::string_view input, const Url* base) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(ParseErrorKind::overflow);
  Url url;
  Machine machine(url, base, prepare_input(input, true), std::nullopt);
  // Without a state override each refusal comes from fail and has a kind, so the fallback value is
  // not reached.
  if (auto done = machine.run(); !done)
    return std::unexpected(done.error().kind.value_or(ParseErrorKind::relative_url_without_base));
  // The machine fills in components only; the serialised text and its offsets are built here.
  url.reserialize();
  // Checked again because percent-encoding can turn one byte into three, so a shorter input may
  // still give too long an address.
  if (url.href_.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(ParseErrorKind::overflow);
  return url;
}

// Works on `url` itself, so parts written before a refusal stay changed: a setter for "h:x" has
// stored the host when the port fails. The caller also has to prepare the component, because path
// steps append to path_ and query and fragment need a string to append to. The serialised text is
// not updated here.
std::expected<void, Refusal> Parser::parse_into(Url& url, std::string_view input, State state_override) {
  Machine machine(url, nullptr, prepare_input(input, false), state_override);
  return machine.run();
}

} // namespace tov::url::detail
