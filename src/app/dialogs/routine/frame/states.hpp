#pragma once
// The states of the open dialogs, by the dialog's name: a dialog is open
// while its state is here. Commands open a dialog by putting its first
// state here; its host draws it from that state each frame and takes it out
// when the dialog is answered. One owner for every window's state, so that
// a new dialog needs no field of its own anywhere. Beside the states, the
// answers the hosts hand back, which the frame applies once every window has
// drawn (core/app/answers.hpp).
//
// Threads: the UI thread.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app/answers.hpp"

namespace tov::dialogs {

class DialogStates {
public:
  // The state of the open dialog `name`; none when it is not open or holds
  // a state of another type.
  template <class State> State* find(std::string_view name) {
    auto at = states_.find(name);
    if (at == states_.end())
      return nullptr;
    auto* held = dynamic_cast<Held<State>*>(at->second.get());
    return held ? &held->state : nullptr;
  }
  // Opens the dialog with `state`, or gives the open one's state unchanged.
  template <class State> State& open(std::string_view name, State state) {
    if (State* kept = find<State>(name))
      return *kept;
    auto held = std::make_unique<Held<State>>(std::move(state));
    State& made = held->state;
    states_.insert_or_assign(std::string(name), std::move(held));
    return made;
  }
  void close(std::string_view name) {
    if (auto at = states_.find(name); at != states_.end())
      states_.erase(at);
  }
  bool is_open(std::string_view name) const { return states_.contains(name); }
  std::vector<std::string> names() const {
    std::vector<std::string> open;
    for (const auto& [name, state] : states_)
      open.push_back(name);
    return open;
  }
  app::WindowAnswers& answers() { return answers_; }

private:
  // States may be move-only (a worker's result slot, a picker).
  struct Holder {
    virtual ~Holder() = default;
  };
  template <class State> struct Held final : Holder {
    explicit Held(State s) : state(std::move(s)) {}
    State state;
  };
  std::map<std::string, std::unique_ptr<Holder>, std::less<>> states_;
  app::WindowAnswers answers_;
};

} // namespace tov::dialogs
