#pragma once
// The rules of the batch download window, without a window: the state it
// opens with, the expansion of an address with one "*" into a series of
// addresses (numbers of a range, zero-padded, or letters of a range), the
// names the preview shows, and the letter fields' edits.
//
// Threads: pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/url.hpp"

namespace tov::dialogs::batch {

enum class BatchKind : std::uint8_t { numbers = 0, letters = 1 };

// At most this many addresses come out of one pattern.
inline constexpr std::uint64_t k_most_addresses = 100'000;

// What an expansion is made from.
struct BatchInputs {
  std::string address;
  BatchKind kind = BatchKind::numbers;
  std::string from;
  std::string to;
  std::string size;
  friend bool operator==(const BatchInputs&, const BatchInputs&) = default;
};

// The addresses in range order, or the English problem that stops them.
using BatchOutcome = std::variant<std::vector<url::Url>, std::string>;

struct BatchExpansion {
  BatchInputs inputs;
  BatchOutcome outcome;
};

struct BatchState {
  std::string address;
  std::string from = "0";
  std::string to = "10";
  std::string size = "1";
  std::string login;
  std::string password;
  std::optional<BatchExpansion> expansion;
  BatchKind kind = BatchKind::numbers;
  bool use_auth = false;
  bool focus_given = false;

  BatchInputs inputs() const { return {address, kind, from, to, size}; }
};

// The state the window opens with; `clipboard` is the clipboard's text when
// the address is to come from it: kept (trimmed, as it stood) only when it
// parses as an absolute address the engine downloads.
BatchState new_state(std::optional<std::string_view> clipboard);

// The series the inputs stand for; the first problem met is the outcome.
BatchOutcome expand_pattern(std::string_view address, BatchKind kind, std::string_view from,
                            std::string_view to, std::string_view size);

// Brings the state's expansion up to date; computed again only when one of
// its inputs changed.
const BatchOutcome& refresh_expansion(BatchState& state);

// The addresses of an outcome; empty for a problem.
const std::vector<url::Url>& addresses_of(const BatchOutcome& outcome);

// The file name an address gets when no server says otherwise.
std::string preview_name(const url::Url& address);

// What the three preview boxes show: the first, second and last names.
struct Preview {
  std::string first;
  std::string second;
  std::string last;
};
Preview preview(const BatchOutcome& outcome);

// A letter field after an edit: its first ASCII letter alone (empty when it
// holds none).
std::string first_letter_only(std::string_view text);
// An arrow on a letter field: one letter up (+1) or down (-1), kept within
// its own case; an empty field counts as "a".
std::string step_letter(std::string_view text, int step);

// Switching the kind: the range fields go back to "0"-"10" or "a"-"z";
// choosing the kind in force changes nothing.
void choose_kind(BatchState& state, BatchKind kind);

// Where a login typed for the series is kept: as the downloads' own sign-in
// for the server of its addresses and the folder their paths share
// ("http://user@host:80/pictures"), so that it covers each of them and no
// more of the site. None without a user or a host.
std::optional<std::string> login_site(const url::Url& first, const url::Url& last, std::string_view user);

} // namespace tov::dialogs::batch
