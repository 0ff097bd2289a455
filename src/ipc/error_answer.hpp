#pragma once
// The automation channel's answer to a request that failed: a sentence for
// people and, when there is one, a short hyphenated code for programs.

#include <optional>
#include <string>

#include "base/json_record.hpp"

namespace tov::ipc {

struct ErrorAnswer {
  std::string error;               // "no such queue"
  std::optional<std::string> code; // "unknown-queue"; left out when none
  friend bool operator==(const ErrorAnswer&, const ErrorAnswer&) = default;
};

// Compact JSON: {"error":"no such queue","code":"unknown-queue"}. Bytes of
// the texts that are not UTF-8 are written as U+FFFD.
std::string error_answer_json(const ErrorAnswer& answer);

} // namespace tov::ipc

template <> struct tov::json::Describe<tov::ipc::ErrorAnswer> {
  static constexpr std::string_view name = "ErrorAnswer";
  static constexpr auto fields = std::tuple{
      json::field("error", &ipc::ErrorAnswer::error),
      json::field("code", &ipc::ErrorAnswer::code).write_if_present(),
  };
};
