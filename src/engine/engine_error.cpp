/*
 * Turns an EngineError and its parts into English text. message() visits the stored variant, and
 * the overload for the kind it holds builds the sentence. status_text and net_cause_text supply
 * wording to those overloads and can also be called on their own. Sizes are formatted by the disk
 * helpers, while adapter errors and refusals bring their own text.
 */
#include "engine/engine_error.hpp"

#include <fmt/format.h>

#include "engine/disk.hpp"

namespace tov::download {
namespace {

// The standard reason phrases.
std::string_view reason_phrase(std::uint16_t code) {
  struct Phrase {
    std::uint16_t code;
    std::string_view text;
  };
  // The texts are string literals, so the view returned from here stays valid after the call.
  static constexpr Phrase k_phrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // A linear scan, so the order of the table does not matter; if a code were listed twice, the
  // earlier phrase would win.
  for (const auto& p : k_phrases)
    if (p.code == code)
      return p.text;
  return "<unknown status code>";
}

} // namespace

std::string_view net_cause_text(NetCause cause) {
  // There is no default label, so a compiler that checks enum switches can point out a new kind
  // without a case. The return after the switch serves values outside the enumerators.
  switch (cause) {
  case NetCause::connect:
    return "cannot connect to the server";
  case NetCause::timeout:
    return "the server did not answer in time";
  case NetCause::lost:
    return "the connection was lost while receiving data";
  case NetCause::tls:
    return "the secure connection failed";
  }
  return "network error";
}

std::string status_text(std::uint16_t code) {
  // The number is kept even when no phrase is known: 299 gives "299 <unknown status code>". Codes
  // below 100 are padded with zeros, so 7 starts with "007".
  return fmt::format("{:03} {}", code, reason_phrase(code));
}

std::string EngineError::message() const {
  // std::visit needs a call for every alternative of Value, so a kind added there without an
  // overload here does not compile.
  struct Text {
    std::string operator()(const Status& e) const { return "server answered " + status_text(e.code); }
    std::string operator()(const Throttled& e) const {
      // The retry_after time is left out of the text: 503 gives "server busy (503 Service
      // Unavailable)" with or without one.
      return fmt::format("server busy ({})", status_text(e.code));
    }
    std::string operator()(const NoSpace& e) const {
      return fmt::format("not enough disk space: {} needed, {} free", disk::human_size(e.needed),
                         disk::human_size(e.free));
    }
    std::string operator()(const TooBigForDrive& e) const {
      return fmt::format("{} is too big for this {} drive (files up to 4 GB)", disk::human_size(e.size),
                         e.file_system);
    }
    std::string operator()(const Adapter& e) const { return net::adapter_error_text(e.error); }
    std::string operator()(const Net& e) const {
      std::string text(net_cause_text(e.kind));
      // An empty cause adds nothing, which avoids a bare "()". With kind lost and cause "reset"
      // the text is "the connection was lost while receiving data (reset)".
      if (!e.cause.empty())
        text += fmt::format(" ({})", e.cause);
      return text;
    }
    std::string operator()(const Refused& e) const { return e.refusal.message(); }
    std::string operator()(const NoCertificates&) const { return std::string(k_no_certificates_text); }
  };
  return std::visit(Text{}, value_);
}

} // namespace tov::download
