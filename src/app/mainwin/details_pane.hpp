#pragma once
// The workspace's details pane beside or under the downloads list: the one
// selected download's name, state, progress, rate, time left, bytes and save
// folder, and one button whose command follows its state (Stop, Resume or
// Open folder). With none or several selected it shows a short hint. The
// values are shared with the shell's chosen-download card.
//
// Threads: the UI thread, inside a frame of the main window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/mainwin/popup_menus.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window {

enum class DetailButton : std::uint8_t { stop, resume, open_folder };

// What the pane and the shell's card show of one download.
struct DetailValues {
  std::uint64_t id = 0;
  DetailButton button = DetailButton::resume;
  std::string status;            // translated status name
  std::string_view status_key;   // "Waiting" ... "Error", for the colours
  std::optional<float> fraction; // none: unknown
  std::string percent;           // or the dash
  std::string rate;              // or the dash
  std::string time_left;         // or the dash
  std::string bytes;             // "{received} of {total}", or the received size
  std::string folder;            // in a left-to-right isolate
  std::string name;              // in a first-strong isolate
  bool running = false;
  bool complete = false;
  bool gallery = false;
};

// The download whose id is the only selected one, if any.
const model::Item* chosen_download(const app::App& app);
DetailValues detail_values(const model::Item& item);

std::string_view button_label(DetailButton button);
app::UiCommand button_command(DetailButton button);

struct DetailsPaneState {};

struct DetailsPaneResult {
  // The button's command for the chosen download; the frame puts it into
  // its command slot when that is still empty.
  std::optional<ChosenCommand> command;
};

// `area`: the pane's rectangle (PL, PT) to (PR, PB).
DetailsPaneResult draw_details_pane(app::App& app, DetailsPaneState& state, const winui::Rect& area);

} // namespace tov::main_window
