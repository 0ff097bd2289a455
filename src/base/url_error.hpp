#pragma once
// Errors of the address parser and of the address setters.

#include <string_view>

#include "base/error.hpp"

namespace tov::url {

// Why an address could not be parsed. The sentences are part of the program's
// interface (the command line prints them), so they never change.
enum class ParseErrorKind {
  empty_host,
  idna_error,
  invalid_port,
  invalid_ipv4_address,
  invalid_ipv6_address,
  invalid_domain_character,
  relative_url_without_base,
  relative_url_with_cannot_be_a_base_base,
  set_host_on_cannot_be_a_base_url,
  overflow,
};
std::string_view sentence(ParseErrorKind kind);
using ParseError = tov::ComponentError<ParseErrorKind>;

// Which setter refused a new value; the detail says why ("empty host",
// "this URL cannot have a username, password or port"...).
enum class SetErrorKind {
  scheme,
  username,
  password,
  host,
  port,
  path,
};
std::string_view sentence(SetErrorKind kind);
using SetError = tov::ComponentError<SetErrorKind>;

} // namespace tov::url
