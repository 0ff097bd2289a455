#pragma once
// The running program's answer to a request for a remote-control pairing
// code: the code, how long it lasts, the page's addresses and a QR code of
// the page drawn in text.

#include <cstdint>
#include <string>
#include <vector>

#include "base/json_record.hpp"

namespace tov::ipc {

struct PairAnswer {
  std::string code;
  std::uint32_t minutes = 0;
  std::vector<std::string> urls;
  std::string qr;
  friend bool operator==(const PairAnswer&, const PairAnswer&) = default;
};

} // namespace tov::ipc

template <> struct tov::json::Describe<tov::ipc::PairAnswer> {
  static constexpr std::string_view name = "PairAnswer";
  static constexpr auto fields = std::tuple{
      json::field("code", &ipc::PairAnswer::code),
      json::field("minutes", &ipc::PairAnswer::minutes),
      json::field("urls", &ipc::PairAnswer::urls),
      json::field("qr", &ipc::PairAnswer::qr),
  };
};
