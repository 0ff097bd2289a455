/*
 * Renders a LookupError in three forms: a plain sentence, a network cause and a debug string. Each
 * form is one std::visit over the error's variant, where overload resolution picks the lambda for
 * the alternative held. The cause carries the sentence as its detail, so a change of wording shows
 * up in both.
 */
#include "engine/dns/dns_error.hpp"

#include <fmt/format.h>

namespace tov::dns {

namespace {

// Brings the call operators of several lambdas into one object, so that it can visit a whole
// variant. An alternative that none of the lambdas accepts is a compile error.
template <class... Ts> struct Overload : Ts... { using Ts::operator()...; };
template <class... Ts> Overload(Ts...) -> Overload<Ts...>;

// A quoted string with the escapes a debug rendering needs.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Just the quote and the backslash are escaped: a"b comes out as "a\"b". Line breaks and other
    // control characters go through unchanged.
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

} // namespace

std::string LookupError::message() const {
  return lookup_error_text(*this);
}

std::string lookup_error_text(const LookupError& error) {
  // std::visit needs the same return type from every lambda, hence the std::string built around
  // the fixed text for Cancelled.
  return std::visit(Overload{
                        [](const LookupError::NoSuchName& e) {
                          return fmt::format("{} says {} doesn't exist", e.dns, e.host);
                        },
                        [](const LookupError::Unreachable& e) {
                          return fmt::format("couldn't look up {} with {}: {}", e.host, e.dns, e.why);
                        },
                        [](const LookupError::Setup& e) { return fmt::format("{}: {}", e.dns, e.why); },
                        [](const LookupError::Adapter& e) { return e.error.text; },
                        [](const LookupError::Cancelled&) { return std::string("the lookup was stopped"); },
                    },
                    error.value);
}

net::NetCause lookup_error_cause(const LookupError& error) {
  using net::LookupFailure;
  // The exact lambdas win over the generic one, which is left with Unreachable and Cancelled. An
  // alternative added to the variant would land there too, as unreachable, without a compile
  // error.
  auto failure = std::visit(Overload{
                                [](const LookupError::NoSuchName&) { return LookupFailure::no_such_name; },
                                [](const LookupError::Setup&) { return LookupFailure::setup; },
                                [](const LookupError::Adapter&) { return LookupFailure::adapter; },
                                [](const auto&) { return LookupFailure::unreachable; },
                            },
                            error.value);
  return net::NetCause::lookup(failure, lookup_error_text(error));
}

std::string lookup_error_debug(const LookupError& error) {
  return std::visit(
      Overload{
          [](const LookupError::NoSuchName& e) {
            // Doubled braces are fmt's way to print a single literal brace.
            return fmt::format("NoSuchName {{ dns: {}, host: {} }}", quoted(e.dns), quoted(e.host));
          },
          [](const LookupError::Unreachable& e) {
            return fmt::format("Unreachable {{ dns: {}, host: {}, why: {} }}", quoted(e.dns), quoted(e.host),
                               quoted(e.why));
          },
          [](const LookupError::Setup& e) {
            return fmt::format("Setup {{ dns: {}, why: {} }}", quoted(e.dns), quoted(e.why));
          },
          [](const LookupError::Adapter& e) { return fmt::format("Adapter({})", quoted(e.error.text)); },
          [](const LookupError::Cancelled&) { return std::string("Cancelled"); },
      },
      error.value);
}

} // namespace tov::dns
