/*
 * Makes the 8-digit pairing code, judges attempts to enter it and cleans the name a device gives.
 * An attempt passes the spacing per address first, then the code's life, then the limits on wrong
 * guesses, and last the comparison. Nothing here locks or reads a clock, so the caller serialises
 * the calls and passes the time in.
 */
#include "remote/pairing.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "remote/tokens.hpp"

namespace tov::remote {
namespace {

constexpr auto k_code_life = std::chrono::seconds(600);
constexpr auto k_spacing = std::chrono::seconds(1);
constexpr std::size_t k_addresses_kept = 256;
constexpr std::uint8_t k_wrong_per_address = 5;
constexpr std::uint8_t k_wrong_in_all = 20;
constexpr std::size_t k_name_length = 40;

} // namespace

// 123 gives "00000123"; 1,234,567,890 gives "34567890".
std::string code_text(std::uint64_t number) {
  return fmt::format("{:08}", number % 100'000'000);
}

std::string PairingState::new_code(std::uint64_t number, Instant now) {
  current = PairingCode{code_text(number), now + k_code_life, {}, 0};
  paired_name.reset();
  burnt.reset();
  return current->code;
}

void PairingState::cancel() {
  current.reset();
  paired_name.reset();
  burnt.reset();
}

PairAttempt PairingState::attempt(const ClientAddress& from, std::string_view sent, Instant now) {
  if (auto it = last_try.find(from);
      it != last_try.end() && (now - it->second < k_spacing || it->second > now))
    return {PairOutcome::too_soon};
  if (last_try.size() >= k_addresses_kept) {
    // Entries a second old no longer hold anyone back, so a full table drops them; if 256 still
    // remain, the newcomer waits.
    std::erase_if(last_try, [&](const auto& entry) { return now - entry.second >= k_spacing; });
    if (last_try.size() > k_addresses_kept - 1)
      return {PairOutcome::too_soon};
  }
  last_try[from] = now;
  if (!current || now >= current->expires || current->wrong_in_all >= k_wrong_in_all) {
    current.reset();
    return {PairOutcome::no_code};
  }
  auto& wrong = current->wrong_by_address[from];
  // After five wrong codes even the right one is refused from this address, and the shared count
  // stays as it is.
  if (wrong >= k_wrong_per_address)
    return {PairOutcome::wrong, 0};
  std::string digits;
  for (char c : sent)
    if (c >= '0' && c <= '9')
      digits.push_back(c);
  if (!same_bytes(digits, current->code)) {
    // Copied because the reset below destroys the map `wrong` refers into. A first wrong code
    // leaves 5 - 1 - 0 = 4.
    int before = wrong;
    ++wrong;
    ++current->wrong_in_all;
    bool burnt_now = current->wrong_in_all >= k_wrong_in_all;
    if (burnt_now) {
      burnt =
          ipc::BurntCode{current->wrong_in_all, static_cast<std::uint32_t>(current->wrong_by_address.size())};
      current.reset();
    }
    return {PairOutcome::wrong, k_wrong_per_address - 1 - before, burnt_now};
  }
  current.reset();
  return {PairOutcome::right};
}

std::string clean_device_name(std::string_view name) {
  std::string kept;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < name.size() && count < k_name_length;) {
    auto decoded = utf8::decode(name, pos);
    pos += decoded.length;
    char32_t c = decoded.code_point;
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
      continue;
    utf8::append(kept, c);
    ++count;
  }
  // Trimmed after the cut, so leading spaces count towards the 40.
  auto trimmed = text::trim(kept);
  return trimmed.empty() ? std::string("?") : std::string(trimmed);
}

} // namespace tov::remote
