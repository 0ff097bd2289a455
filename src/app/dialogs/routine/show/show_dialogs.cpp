/*
 * Runs one pass over the dialogs and settles the language window's answer. Open windows are kept
 * as entries in the DialogStates table: open_language_window adds one under a name, and a later
 * pass finds it, draws it and takes it out once it is answered. The language window is handled
 * here from opening to outcome, while the rest of the pass consists of calls into other hosts. The
 * order of the calls counts, because what an earlier one opens in the table can be drawn by a
 * later one in the same frame.
 */
#include "app/dialogs/routine/show/show_dialogs.hpp"

#include "app/core/app/commands.hpp"
#include "app/core/video/helpers_offer.hpp"
#include "app/dialogs/about/about.hpp"
#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/dialogs/add_trackers/add_trackers.hpp"
#include "app/dialogs/add_url/add_url.hpp"
#include "app/dialogs/archive/archive_password.hpp"
#include "app/dialogs/archive/needs_7zip.hpp"
#include "app/dialogs/batch/batch.hpp"
#include "app/dialogs/category/category_editor.hpp"
#include "app/dialogs/category/delete_category.hpp"
#include "app/dialogs/checksum/checksum.hpp"
#include "app/dialogs/complete/complete.hpp"
#include "app/dialogs/confirm_delete/confirm_delete_host.hpp"
#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/duplicate/duplicate.hpp"
#include "app/dialogs/existing_files/existing_files.hpp"
#include "app/dialogs/extension/extension.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/file_info/leaving.hpp"
#include "app/dialogs/file_picker/file_picker.hpp"
#include "app/dialogs/find/find_host.hpp"
#include "app/dialogs/gallery/gallery.hpp"
#include "app/dialogs/grabber/grabber.hpp"
#include "app/dialogs/helpers/helpers_window.hpp"
#include "app/dialogs/helpers/offer.hpp"
#include "app/dialogs/language/language_window.hpp"
#include "app/dialogs/message/questions_host.hpp"
#include "app/dialogs/notice/limit_notice_host.hpp"
#include "app/dialogs/open_with/open_with.hpp"
#include "app/dialogs/progress/progress.hpp"
#include "app/dialogs/properties/properties.hpp"
#include "app/dialogs/queue_name/queue_name.hpp"
#include "app/dialogs/queue_pick/queue_pick.hpp"
#include "app/dialogs/rss/rss.hpp"
#include "app/dialogs/scheduler/scheduler.hpp"
#include "app/dialogs/shortcuts/shortcuts.hpp"
#include "app/dialogs/speed_settings/speed_settings.hpp"
#include "app/dialogs/tell_friend/tell_friend.hpp"
#include "app/dialogs/torrent_files/torrent_files.hpp"
#include "app/dialogs/torrent_settings/torrent_settings.hpp"
#include "app/dialogs/turn_off/turn_off.hpp"
#include "app/dialogs/update/update_window.hpp"
#include "app/dialogs/video/video.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

// Carries out what the language window answered.
void finish_language_window(app::App& app, const langpick::LanguagePickState& pick,
                            const langpick::Outcome& outcome) {
  // A choice runs the same command whichever way the window was opened. Any other answer has an
  // effect only for the first start's question; a window opened from the menu and then dismissed
  // leaves the settings as they were.
  if (outcome.kind == langpick::OutcomeKind::chosen) {
    app::run_command(app, app::command::Language{outcome.chosen});
  } else if (pick.first_start) {
    // The language the program runs in since the start becomes the choice,
    // so the question is not asked again; nothing is activated.
    auto& settings = app.settings;
    settings.language = langpick::first_start_language(settings.language);
    // open_language_window tests this flag: while it is false, a call with first_start set opens
    // the question instead of the menu's form.
    settings.language_asked = true;
    app.list_dirty = true;
  }
}

using langpick::k_language_name;

// Returns true only in the frame in which the window is answered. False covers both a window that
// is not open and one still waiting, so the caller can take true as the moment of closing.
bool language_dialog(app::App& app, DialogWindows& windows, DialogStates& states) {
  langpick::LanguagePickState* pick = states.find<langpick::LanguagePickState>(k_language_name);
  if (!pick)
    return false;
  // The lambda holds the pointer and not a copy, so the window is given the table's own entry in
  // each frame.
  const auto body = [pick](float width, float x, float y) {
    return langpick::LanguageAnswer{
        langpick::language_window(i18n::global_state(), x, y, width, i18n::is_rtl(), *pick)};
  };
  const langpick::LanguageAnswer answer =
      show_dialog_window(windows, langpick::language_window_spec(*pick), body);
  if (answer.is_none())
    return false;
  // The copy has to come before the close, since the pointer leads into the table and must not be
  // read once the entry is gone. The entry is closed before the outcome is carried out, so code
  // run by the language command no longer finds the window open.
  const langpick::LanguagePickState answered = *pick;
  states.close(k_language_name);
  finish_language_window(app, answered, answer.outcome);
  return true;
}

} // namespace

void open_language_window(const app::App& app, DialogStates& states, bool first_start) {
  // Leaving here keeps the open window's form: a menu request that arrives during the first
  // start's question does not turn it into the menu's window.
  if (states.is_open(k_language_name))
    return;
  const auto& settings = app.settings;
  // The view borrows the settings' text instead of copying it. A language that was never stored is
  // passed on as nullopt, not as an empty text.
  const std::optional<std::string_view> stored =
      settings.language ? std::optional<std::string_view>(*settings.language) : std::nullopt;
  // Both conditions are needed for the question. With first_start true and language_asked already
  // true, the menu's form opens.
  states.open(k_language_name, first_start && !settings.language_asked ? langpick::open_at_first_start(stored)
                                                                       : langpick::open_from_menu(stored));
}

DialogsFrame show_dialogs(app::App& app, DialogWindows& windows, DialogStates& states) {
  DialogsFrame frame;
  // The help and information windows first.
  frame.language_closed = language_dialog(app, windows, states);
  // The flag is read after language_dialog has run, so the frame that answers the language window
  // no longer counts it as open. The rule also stands before show_helpers_offer, which can then
  // draw what the rule decided without waiting a frame.
  app::helpers_offer_rule(app, states.is_open(k_language_name));
  show_helpers_offer(app, windows, states);
  show_torrent_existing_files(windows, states);
  // This gets the states table but no windows, so it can open an entry but not draw one. Placed
  // before show_extension, it lets such an entry appear in this same pass.
  offer_extension_once(app, states);
  show_extension(app, windows, states);
  show_about(app, windows, states);
  show_updates(app, windows, states);
  show_shortcuts(windows, states);
  show_tell_friend(app, windows, states);
  // Then every other window, always in this order.
  show_duplicate(app, windows, states);
  show_queue_pick(app, windows, states);
  show_grabber(app, windows, states);
  // A host called without the states table, like this one, has to tell from the application's own
  // data whether its window is wanted.
  show_needs_7zip(app, windows);
  show_archive_password(app, windows);
  show_category_editor(app, windows, states);
  show_delete_category(app, windows);
  show_redownload(app, windows);
  show_delete_queue(app, windows);
  show_add_url(app, windows, states);
  show_confirm_delete(app, windows);
  show_limit_notice(app, windows);
  show_turn_off(app, windows);
  show_properties(app, windows, states);
  show_checksum(app, windows, states);
  show_find(app, windows, states);
  show_notice(app, windows);
  show_torrent_settings(app, windows, states);
  show_rss(app, windows, states);
  show_add_trackers(app, windows, states);
  show_torrent_files(app, windows, states);
  show_add_torrent(app, windows, states);
  gallery::show_gallery(app, windows, states);
  video::show_video(app, windows, states);
  show_helper_programs(app, windows, states);
  show_batch(app, windows, states);
  show_speed_settings(app, windows, states);
  show_scheduler(app, windows, states);
  show_file_info(app, windows, states);
  // Follows show_file_info, so that what was answered there can be acted on in the same pass. It
  // is handed no windows and therefore draws none through the dialog routine.
  remove_left_downloads(app, states);
  show_open_with(app, windows, states);
  show_sample_existing_files(windows, states);
  show_sample_create_folder(windows, states);
  // The pickers come after the dialogs above, so one that a dialog asks for in this frame need not
  // wait for the next.
  show_file_pickers(app, windows, states);
  // The download windows, then the finished downloads' windows: a download
  // whose window ends this frame shows its "Download complete" in the same
  // frame.
  show_progress(app, windows, states);
  show_complete(app, windows, states);
  return frame;
}

} // namespace tov::dialogs
