#pragma once
// The basic URL parser's state machine. Internal to src/base: callers use Url.

#include <expected>
#include <optional>
#include <string_view>
#include <variant>

#include "base/url.hpp"

namespace tov::url::detail {

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Why the parser stopped. A parse failure has its kind; a setter's run can
// also end on a rule that keeps the address as it was (a scheme change that is
// not allowed, say), which carries the reason as text.
struct Refusal {
  std::optional<ParseErrorKind> kind;
  std::string_view reason;
};

class Parser {
public:
  // A whole address, optionally against a base.
  static std::expected<Url, ParseErrorKind> parse(std::string_view input, const Url* base);
  // One component of an existing address, starting in `state_override`; `url`
  // may be partly changed when this fails, so callers work on a copy.
  static std::expected<void, Refusal> parse_into(Url& url, std::string_view input, State state_override);
};

} // namespace tov::url::detail
