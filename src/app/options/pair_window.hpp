#pragma once
// The pairing window over the options window ("opt-pair"): the phone page's
// address as a QR code and as text, the eight-digit code with its countdown,
// a new code once the old one cannot be used, and the news that a device
// paired. Closing the window cancels the code on the server, so a code never
// outlives the window that showed it.
//
// Threads: the UI thread; the server is shared with its own tasks and read
// through its locks.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "remote/service.hpp"

namespace tov::options {

inline constexpr std::string_view k_pair_window_name = "opt-pair";
inline constexpr std::string_view k_pair_window_title = "Pair a device";
inline const ImVec2 k_pair_window_size{360, 420};
// The countdown and the pairing's outcome stay current at this pace.
inline constexpr std::chrono::milliseconds k_pair_repaint{500};

// What one frame of the window shows.
struct PairWindowView {
  enum class Kind : std::uint8_t {
    unreachable, // the server listens nowhere
    paired,      // a device paired with the code
    waiting,     // a code and its countdown
    expired,     // no usable code: "New code"
  };
  Kind kind = Kind::unreachable;
  std::string address;   // the first of the server's addresses
  std::string qr_text;   // "{address}#pair={code}", or the address alone without a code
  std::string code;      // "1234 5678"
  std::string time_left; // "9:59"
  std::string device;
  friend bool operator==(const PairWindowView&, const PairWindowView&) = default;
};

PairWindowView pair_window_view(const std::vector<std::string>& urls,
                                const remote::PairingProgress& progress);

// The code written as its first four characters, a space and the rest.
std::string grouped_code(std::string_view code);
// Whole seconds as minutes, ":" and two-digit seconds ("10:00", "0:07").
std::string minutes_seconds(std::chrono::seconds left);

// One frame's answer: 0 keep open, 1 done (a device paired), 2 close.
struct PairWindowAnswer {
  std::uint8_t answer = 0;
  bool new_code = false; // "New code" was pressed
};

// The body, its box's top-left corner at (x, y).
PairWindowAnswer phone_pairing_ui(const PairWindowView& view, float width, float x, float y);

// A frame of the window over `server`: reads its state, draws, asks for a
// new code when pressed. The host cancels the code when the window closes.
PairWindowAnswer pairing_window_frame(remote::Remote& server, float width, float x, float y);

} // namespace tov::options
