#pragma once
// What the language window lists and returns: the entries a search leaves,
// their order and texts, the selection and scrolling that keys, the wheel
// and clicks make, and the outcome of a frame. The window's drawing uses
// these and lives with the other windows. UI thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language.hpp"
#include "i18n/language_info.hpp"

namespace tov::langpick {

// Rows the list shows at once.
inline constexpr std::size_t visible_rows = 13;

// A row: a code of the offered languages, or none for "Windows' language"
// (follow the system).
using Entry = std::optional<std::string_view>;

struct LanguagePickState {
  std::string search;
  Entry selected;   // points into the offered languages' table
  float scroll = 0; // in rows; the first visible row is its floor
  bool first_start = false;
  bool focus_requested = false;
};

// Opened from the menu: the settings' language selected when the table
// offers it, else the "Windows' language" row.
LanguagePickState open_from_menu(std::optional<std::string_view> settings_language);

// The language a first start runs in until the user chooses: the settings'
// language, else the one the environment asks for (English when it asks
// for none the program offers).
std::string first_start_language(std::optional<std::string_view> settings_language);

// Opened at the first start, with first_start_language selected ("en" when
// the table lacks it).
LanguagePickState open_at_first_start(std::optional<std::string_view> settings_language);

// The search text trimmed and lower-cased.
std::string normalize_query(std::string_view search);

// Whether a language's native name or English name (both lower-cased) or
// its code contains `query` (a normalized search); every one for an empty
// query.
bool language_matches(const i18n::LanguageInfo& info, std::string_view query);

// English, then the embedded languages of `state` by code, that the offered
// languages' table knows and whose native name, English name (both
// lower-cased) or code contains `query`; sorted by English name.
std::vector<i18n::LanguageInfo> matching_languages(const i18n::TranslationState& state,
                                                   std::string_view query);

// The rows: "Windows' language" first while there is no query and it is no
// first start, then the matching languages.
std::vector<Entry> list_entries(const i18n::TranslationState& state, const LanguagePickState& pick);

struct Keys {
  bool up = false;
  bool down = false;
  bool page_up = false;
  bool page_down = false;
  bool ctrl_home = false;
  bool ctrl_end = false;
};

// What one frame brought besides keys.
struct FrameInput {
  Keys keys{};
  float wheel_rows = 0;                            // rows the wheel moved, towards the end positive
  std::optional<std::size_t> clicked_row{};        // selects it
  std::optional<std::size_t> double_clicked_row{}; // selects and accepts
  std::optional<std::size_t> scroll_request{};     // a row outside the view asked to be shown
  bool ok_clicked = false;
  bool enter = false;
  bool cancel_clicked = false;
  bool escape = false;
};

enum class OutcomeKind { keep_open, chosen, cancelled };

struct Outcome {
  OutcomeKind kind = OutcomeKind::keep_open;
  Entry chosen; // with chosen: the selected row
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

struct FrameResult {
  std::vector<Entry> entries;
  Outcome outcome;
};

// One frame of the window body without its drawing: filters, repairs the
// selection, applies keys (Ctrl+Home over Ctrl+End over Up, Down, Page Up,
// Page Down), clicks, the wheel and scroll requests, and decides the
// outcome. Nothing is chosen from an empty list.
FrameResult frame_step(const i18n::TranslationState& state, LanguagePickState& pick, const FrameInput& input);

// The main and side texts of a row. `system_code` is the code of the
// language the system asks for ("Windows' language" names it).
struct RowTexts {
  std::string main;
  std::string side;
};
RowTexts row_texts(Entry entry, std::string_view system_code);

// The accessible name of a row: "main, side", or main alone.
std::string row_accessible_name(const RowTexts& texts);

} // namespace tov::langpick
