#pragma once
// "7-Zip needed" ("needs-7zip"): a 7z or RAR archive could not be extracted
// because 7-Zip is not installed; "Get 7-Zip" opens its home page, OK (or
// Enter, Escape, the close box) closes the notice.
//
// Threads: the UI thread, inside the dialog's frame.

#include <string_view>

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_needs_7zip_name = "needs-7zip";
inline constexpr std::string_view k_7zip_home_page = "https://www.7-zip.org/";

struct SevenZipAnswer {
  DialogAnswer answer = DialogAnswer::none;
  bool get = false; // "Get 7-Zip" was pressed
  bool is_none() const { return answer == DialogAnswer::none; }
  // "Get 7-Zip" pressed in the frame that closed it still opens the page.
  static SevenZipAnswer closed(const SevenZipAnswer& body) {
    return {.answer = DialogAnswer::dismissed, .get = body.get};
  }
};

SevenZipAnswer extract_info_ui(float width, std::string_view name, float x, float y);

void show_needs_7zip(app::App& app, DialogWindows& windows);

} // namespace tov::dialogs
