/*
 * Draws the dialogs of one frame in a fixed order and reports whether the language window went
 * away in it. The language window is driven by app.language_picker: while that is set the window
 * has a state in the table, and an answer clears both before it is carried out.
 */
#include "app/dialogs/show/show_dialogs.hpp"

#include "app/core/app/commands.hpp"
#include "app/dialogs/about/about.hpp"
#include "app/dialogs/asks_host.hpp"
#include "app/dialogs/checksum/checksum.hpp"
#include "app/dialogs/file_picker/file_picker.hpp"
#include "app/dialogs/language/language_window.hpp"
#include "app/dialogs/properties/properties.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

// Carries out what the language window answered.
void finish_language_window(app::App& app, const langpick::LanguagePickState& pick,
                            const langpick::Outcome& outcome) {
  // Cleared along with the state: while it is set, language_dialog would open the window again on
  // the next frame.
  app.language_picker.reset();
  if (outcome.kind == langpick::OutcomeKind::chosen) {
    app::run_command(app, app::command::Language{outcome.chosen});
  } else if (pick.first_start) {
    // The language the program runs in since the start becomes the choice,
    // so the question is not asked again; nothing is activated.
    auto& settings = app.settings;
    settings.language = langpick::first_start_language(settings.language);
    settings.language_asked = true;
    app.list_dirty = true;
  }
}

constexpr std::string_view k_language = "language";

bool language_dialog(app::App& app, DialogWindows& windows, DialogStates& states) {
  // The picker was cleared elsewhere, so a state left over is dropped. was_open is read before the
  // close, which makes the result true in one frame only.
  if (!app.language_picker) {
    const bool was_open = states.is_open(k_language);
    states.close(k_language);
    return was_open;
  }
  langpick::LanguagePickState* pick = states.find<langpick::LanguagePickState>(k_language);
  // The first frame after the picker was set: the state is made here, and language_asked chooses
  // between the menu's form and the first start's.
  if (!pick) {
    const auto& settings = app.settings;
    const std::optional<std::string_view> stored =
        settings.language ? std::optional<std::string_view>(*settings.language) : std::nullopt;
    pick = &states.open(k_language, settings.language_asked ? langpick::open_from_menu(stored)
                                                            : langpick::open_at_first_start(stored));
  }
  const auto body = [pick](float width, float x, float y) {
    return langpick::LanguageAnswer{
        langpick::language_window(i18n::global_state(), x, y, width, i18n::is_rtl(), *pick)};
  };
  const langpick::LanguageAnswer answer =
      show_dialog_window(windows, langpick::language_window_spec(*pick), body);
  if (answer.is_none())
    return false;
  // Copied because close drops the state that pick points to, while finish_language_window still
  // reads first_start.
  const langpick::LanguagePickState answered = *pick;
  states.close(k_language);
  finish_language_window(app, answered, answer.outcome);
  return true;
}

} // namespace

DialogsFrame show_dialogs(app::App& app, DialogWindows& windows, DialogStates& states) {
  DialogsFrame frame;
  // The help and information windows first.
  show_about(windows, states);
  frame.language_closed = language_dialog(app, windows, states);
  // The questions and notices, in their order.
  show_redownload(app, windows);
  show_delete_queue(app, windows);
  show_confirm_delete(app, windows);
  show_limit_notice(app, windows);
  show_properties(app, windows, states);
  show_checksum(app, windows, states);
  show_find(app, windows);
  show_notice(app, windows);
  show_file_pickers(app, windows, states);
  return frame;
}

} // namespace tov::dialogs
