#pragma once
// The running program's answer to a request for a remote-control pairing
// code: the code, how long it lasts, the page's addresses, a QR code of the
// page drawn in text, and whether wrong guesses used up the code it replaces.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"

namespace tov::ipc {

// A pairing code that wrong guesses used up before the right one came.
struct BurntCode {
  std::uint32_t guesses = 0;
  std::uint32_t addresses = 0; // the guesses came from so many addresses
  friend bool operator==(const BurntCode&, const BurntCode&) = default;
};

struct PairAnswer {
  std::string code;
  std::uint32_t minutes = 0;
  std::vector<std::string> urls;
  std::string qr;
  std::optional<BurntCode> burnt; // the code this one replaces
  friend bool operator==(const PairAnswer&, const PairAnswer&) = default;
};

} // namespace tov::ipc

template <> struct tov::json::Describe<tov::ipc::BurntCode> {
  static constexpr std::string_view name = "BurntCode";
  static constexpr auto fields = std::tuple{
      json::field("guesses", &ipc::BurntCode::guesses),
      json::field("addresses", &ipc::BurntCode::addresses),
  };
};

template <> struct tov::json::Describe<tov::ipc::PairAnswer> {
  static constexpr std::string_view name = "PairAnswer";
  static constexpr auto fields = std::tuple{
      json::field("code", &ipc::PairAnswer::code),
      json::field("minutes", &ipc::PairAnswer::minutes),
      json::field("urls", &ipc::PairAnswer::urls),
      json::field("qr", &ipc::PairAnswer::qr),
      json::field("burnt", &ipc::PairAnswer::burnt).or_default().write_if_present(),
  };
};
