/*
 * Rounds the time left up to the number the countdown shows, and picks the English sentence whose
 * {n} is filled in after translation.
 */
#include "app/dialogs/turn_off/model.hpp"

namespace tov::dialogs {

std::uint64_t seconds_shown(std::chrono::steady_clock::duration left) {
  using namespace std::chrono;
  if (left <= steady_clock::duration::zero())
    return 0;
  const auto whole = duration_cast<seconds>(left);
  // A remainder under a millisecond is dropped: 2.0004 s shows as 2, 2.001 s as 3.
  const bool more = duration_cast<milliseconds>(left - whole) >= 1ms;
  return static_cast<std::uint64_t>(whole.count()) + (more ? 1 : 0);
}

std::string_view countdown_sentence(model::PowerAction action) {
  switch (action) {
  case model::PowerAction::shut_down:
    return "The computer will shut down in {n} seconds.";
  case model::PowerAction::sleep:
    return "The computer will go to sleep in {n} seconds.";
  case model::PowerAction::hibernate:
    return "The computer will hibernate in {n} seconds.";
  }
  return "The computer will shut down in {n} seconds.";
}

} // namespace tov::dialogs
