#pragma once
// The answer of the information windows: stay, close, or a page to open
// (the window stays while the page opens).
//
// Threads: the UI thread.

#include <optional>
#include <string>

#include "app/dialogs/routine/frame/answer.hpp"
#include "app/winui/button.hpp"
#include "app/winui/paint.hpp"

namespace tov::dialogs::info {

struct InfoAnswer {
  DialogAnswer answer = DialogAnswer::none;
  // The address the host hands to the program's opener.
  std::optional<std::string> open;

  bool is_none() const { return answer == DialogAnswer::none && !open; }
  bool closes() const { return answer != DialogAnswer::none; }
  static InfoAnswer closed(const InfoAnswer&) { return {DialogAnswer::dismissed, std::nullopt}; }
  static InfoAnswer opening(std::string address) { return {DialogAnswer::none, std::move(address)}; }
};

// A button at a rectangle given left to right, mirrored in a right-to-left
// region as the texts around it are.
inline winui::Response button_at(winui::Rect logical, std::string_view english, winui::ButtonKind kind,
                                 bool is_default) {
  return winui::button(winui::on_screen(logical), english, kind, is_default);
}

} // namespace tov::dialogs::info
