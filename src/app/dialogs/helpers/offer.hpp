#pragma once
// The once-per-data-folder offer of the video helpers ("Get ready for video
// downloads", window "helpers"): what yt-dlp and ffmpeg do, "Yes, download
// them (recommended)" or "Not now", and the install job's progress. The
// offer's state and its job are the application's (its opening rule runs in
// the logic step); this draws it while it is there.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_helpers_offer_name = "helpers";
inline constexpr std::string_view k_helpers_offer_title = "Get ready for video downloads";

struct OfferAnswer {
  enum class Kind : std::uint8_t { none, close, start };
  Kind kind = Kind::none;

  bool is_none() const { return kind != Kind::close; }
  static OfferAnswer closed(const OfferAnswer&) { return {.kind = Kind::close}; }
};

// The body at (x, y); `running` and `failed` tell the job's state.
OfferAnswer helpers_offer_ui(const helpers::HelpersOffer& offer, bool running, bool failed, float width,
                             float x, float y);

void show_helpers_offer(app::App& app, DialogWindows& windows);

} // namespace tov::dialogs
