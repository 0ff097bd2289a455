#pragma once
// The answer to a request for a remote-control pairing code: a fresh code,
// how long it lasts, the addresses of the phone page and a QR code of the
// first one drawn in text for a console.
//
// Threads: the application object's owner.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/pair_answer.hpp"

namespace tov::app {

// What the answer needs of the remote-control server.
class PairingRemote {
public:
  virtual ~PairingRemote() = default;
  // The page's addresses ("https://{ip}:{port}/"), sorted; empty while the
  // server listens nowhere.
  virtual std::vector<std::string> urls() const = 0;
  // A new code, replacing the previous one.
  virtual std::string new_pairing_code() = 0;
  // Whether wrong guesses used the current code up.
  virtual std::optional<ipc::BurntCode> burnt_code() const = 0;
};

inline constexpr std::uint32_t k_pairing_minutes = 10;

// The configured public address (TOV_REMOTE_URL, or `configured` when
// given), trimmed, when it is an https address; else none.
std::optional<std::string> public_remote_url();
std::optional<std::string> public_remote_url(std::string_view configured);

// The compact JSON answer (saying when wrong guesses used up the code it
// replaces), or the "remote-off" error answer when there is no
// server or it listens nowhere (no code is made then).
std::string pair_answer(PairingRemote* remote, const std::optional<std::string>& public_url);

// The QR code of `payload` (lowest error correction the smallest symbol
// allows, raised as far as that symbol still holds it), drawn two module
// rows per line with a 2-module quiet border, light modules inked.
std::expected<std::string, std::string> qr_drawing(std::string_view payload);

} // namespace tov::app
