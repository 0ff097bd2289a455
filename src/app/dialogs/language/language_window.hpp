#pragma once
// The language window's body: the explanation, the search box, the list of
// languages with their native and English names, and OK and Cancel. What it
// lists, selects and returns is decided by i18n/language_pick; this draws it
// with the widget set and turns this frame's pointer and keys into that
// step's input. A right-to-left UI language mirrors the whole body.
//
// Threads: the UI thread, inside a frame of the window's toolkit context.

#include "app/dialogs/routine/frame/window.hpp"
#include "i18n/language.hpp"
#include "i18n/language_pick.hpp"

namespace tov::langpick {

// The window's name; it is open while its state is in the dialog states.
inline constexpr std::string_view k_language_name = "language";

// The content area the body is laid out for, in points.
inline constexpr float k_content_width = 380;
inline constexpr float k_content_height = 452;

// How far the search box, the list and the buttons move down, and the
// window grows, for an explanation that takes more than one line in the
// dialog font (the fonts here are wider than those the layout was made for).
float explanation_extra_height();
// The content height with that room.
float content_height();

// The window's title: "Choose a language" at the first start, "Language"
// otherwise; in English, and translated.
std::string_view window_title_english(const LanguagePickState& pick);
std::string_view window_title(const LanguagePickState& pick);

// The window as the dialog frame shows it.
dialogs::DialogWindowSpec language_window_spec(const LanguagePickState& pick);

// The body's outcome as the dialog frame's answer: closing the window
// cancels.
struct LanguageAnswer {
  Outcome outcome;
  bool is_none() const { return outcome.kind == OutcomeKind::keep_open; }
  static LanguageAnswer closed(const LanguageAnswer&) { return {{OutcomeKind::cancelled, std::nullopt}}; }
};

// Draws one frame of the body with its top-left corner at (left, top) and
// gives the frame's outcome. `table` holds the languages offered; `rtl`
// mirrors the body (the UI language is written right to left).
Outcome language_window(const i18n::TranslationState& table, float left, float top, float width, bool rtl,
                        LanguagePickState& pick);

} // namespace tov::langpick
