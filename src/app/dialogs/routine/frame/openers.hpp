#pragma once
// What a dialog's opener works with: the states of the open dialogs, and a
// way to bring an open one's window to the front. An opener puts its
// dialog's first state in the table when a command asks for the dialog,
// and raises the dialog instead when it is open already.
//
// Threads: the UI thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/dialogs/routine/frame/states.hpp"

namespace tov::dialogs {

struct Openers {
  DialogStates& states;
  // Brings the named dialog's window to the front; nothing when none.
  std::function<void(std::string_view name)> raise;
  // The download a command on one download is for; none for the others.
  std::optional<std::uint64_t> download{};
  // Hands a chosen theme's id to the window loop, which puts it into every
  // window; none where no loop keeps a theme (the request is dropped).
  std::function<void(std::string id)> theme{};
};

// Opens `name` with `first` unless it is open; then it is raised instead.
template <class State> State& open_or_raise(Openers& openers, std::string_view name, State first) {
  if (State* open = openers.states.find<State>(name)) {
    if (openers.raise)
      openers.raise(name);
    return *open;
  }
  return openers.states.open(name, std::move(first));
}

} // namespace tov::dialogs
