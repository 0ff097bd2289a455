#pragma once
// The once-per-data-folder offer of the video helpers ("Get ready for video
// downloads", window "helpers"): what yt-dlp and ffmpeg do, "Yes, download
// them (recommended)" or "Not now", and the install job's progress. Its
// opening rule is the application's (core/video/helpers_offer.hpp), which
// asks for the window (app::HelpersOfferWindow); the offer and the job it
// starts are the window's state, in the dialog states.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/states.hpp"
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

// Opens the offer for the tools folder `tools`; an open one stays.
void open_helpers_offer(DialogStates& states, const std::filesystem::path& tools);

void show_helpers_offer(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
