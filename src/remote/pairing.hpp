#pragma once
// The pairing code and the limits on attempts to guess it. Plain data with
// the time passed in; the service keeps it behind its own lock.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "ipc/pair_answer.hpp"

namespace tov::remote {

using Instant = std::chrono::steady_clock::time_point;
using ClientAddress = boost::asio::ip::address;

struct PairingCode {
  std::string code; // 8 decimal digits
  Instant expires;
  std::map<ClientAddress, std::uint8_t> wrong_by_address;
  std::uint8_t wrong_in_all = 0;
};

enum class PairOutcome : std::uint8_t { right, wrong, no_code, too_soon };

struct PairAttempt {
  PairOutcome outcome = PairOutcome::no_code;
  int left = 0;           // for `wrong`: wrong codes this address may still send
  bool burnt_now = false; // for `wrong`: this guess used the code up
};

struct PairingState {
  std::optional<PairingCode> current;
  std::optional<std::string> paired_name;
  // Set when wrong guesses used the code up, until a new code is made or
  // pairing is cancelled: the owner must be told, or the right code's
  // refusal reads as a fault.
  std::optional<ipc::BurntCode> burnt;
  std::map<ClientAddress, Instant> last_try;

  // Replaces the code with a fresh one drawn from `number`, valid for 600
  // seconds; clears the paired name and the burnt mark. The last-try table
  // stays.
  std::string new_code(std::uint64_t number, Instant now);
  void cancel();
  // Checks one attempt from `from` with the text typed on the device. The
  // right code is used up by it.
  PairAttempt attempt(const ClientAddress& from, std::string_view sent, Instant now);
};

// The number as exactly 8 decimal digits (its remainder by 100,000,000).
std::string code_text(std::uint64_t number);

// The name a device gave, without control characters, at most 40
// characters, trimmed; "?" when nothing is left.
std::string clean_device_name(std::string_view name);

} // namespace tov::remote
