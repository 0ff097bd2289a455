// The video window's host: its openers, the answers of its workers, the
// window with its "Add many downloads" question and Helpers window, and
// the downloads a finished window adds.

#include "app/core/actions/pickers.hpp"
#include "app/core/video/video_results.hpp"
#include "app/core/video/video_windows.hpp"
#include "app/dialogs/message/message.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/video/video.hpp"
#include "app/host/frame_request.hpp"
#include "app/model/profile_folder.hpp"
#include "app/settings/net_config.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs::video {
namespace {

// Starts at most one install at a time: it does nothing without the tools value, without an engine
// or while install_kind names a running one.
void start_install(app::App& app, videodlg::VideoDialog& dialog, videodlg::InstallKind kind) {
  if (!dialog.helpers.tools || !app.engine || dialog.install_kind != videodlg::InstallKind::none)
    return;
  app::ResultSlot<videodlg::InstallOutcome> slot;
  app.engine->runtime().detach(
      videodlg::install_helper_task(download::with_context(settings::current_net_config(), app.engine),
                                    *dialog.helpers.tools, slot, app.wake, kind));
  // Setting the kind is what makes the body show the spinner and hide the install button. The slot
  // is moved into the dialog only after the task was given it, as a moved-from slot would be of no
  // use to the task.
  dialog.install_kind = kind;
  dialog.install_slot = std::move(slot);
  dialog.error_text.reset();
}

// The list's "Add many downloads" question, while it is pending.
void show_question(DialogWindows& windows, videodlg::VideoDialog& dialog,
                   std::optional<playlistdlg::PlaylistView>& list) {
  if (!list || !list->question)
    return;
  // A copy, because the question in the list is reset below while its asked_by is still needed.
  const playlistdlg::ListQuestion question = *list->question;
  const DialogWindowSpec spec{.name = k_many_name,
                              .title = "Add many downloads",
                              .size = {400, 96 + extra_height(k_many_name)},
                              .on_top = true,
                              .escape = EscapeKey::close,
                              .enter = EnterKey::default_button};
  const DialogAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return yes_no_ui(width, question.text, k_many_name, x, y);
  });
  if (no_answer_yet(answer))
    return;
  // Cleared for yes and no alike; a no leaves confirm_answer alone, so the video window simply
  // stays as it was.
  list->question.reset();
  if (answer == DialogAnswer::done) {
    // Turns the number the body stored in asked_by back into Finish, so "Later" stays "Later"
    // after the question.
    dialog.confirm_answer = static_cast<videodlg::Finish>(question.asked_by);
    winui::request_frame_within(std::chrono::milliseconds(0));
  }
}

} // namespace

// Returns false for any other command, so the caller can tell it was not handled. A window already
// open is raised with its address, list and choices untouched.
bool open_video_window(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::VideoPage>())
    return false;
  if (openers.states.find<VideoWindow>(k_video_name)) {
    if (openers.raise)
      openers.raise(k_video_name);
    return true;
  }
  reset_window_state(k_video_name);
  (void)openers.states.open(k_video_name, VideoWindow{.dialog = app::first_video_window(app)});
  return true;
}

// Replaces an open window rather than raising it: the old state, with its list and any pending
// question, is dropped before the new one goes in.
void open_video_state(DialogStates& states, videodlg::VideoDialog dialog, bool from_outside) {
  states.close(k_video_name);
  reset_window_state(k_video_name);
  (void)states.open(k_video_name, VideoWindow{.dialog = std::move(dialog), .from_outside = from_outside});
}

void open_video_page(app::App& app, DialogStates& states, const ipc::Envelope& request) {
  open_video_state(states, app::first_video_window(app, &request));
}

// Takes four sample names and returns false for others. A window already open is reused, and the
// sample is written over its state.
bool show_video_sample(app::App& app, DialogStates& states, const app::ShowRequest& request) {
  const std::string_view name = request.name;
  if (name != "video-subs" && name != "video-adaptive" && name != "video-helpers" && name != "video-playlist")
    return false;
  VideoWindow* window = states.find<VideoWindow>(k_video_name);
  if (!window) {
    reset_window_state(k_video_name);
    window = &states.open(k_video_name, VideoWindow{.dialog = app::first_video_window(app)});
  }
  (void)app::show_video_sample(window->dialog, window->list, request);
  // A sample list replaces the shown one at once: its rows start over.
  window->rows.entries = winui::RowListState{};
  return true;
}

// One frame of the window. Worker results and the picked folder come in first, then the question,
// then the body, so each step sees the newest state; after that the body's answer starts work, and
// closing or finishing goes through the folder check last.
void show_video(app::App& app, DialogWindows& windows, DialogStates& states) {
  VideoWindow* window = states.find<VideoWindow>(k_video_name);
  if (!window)
    return;
  videodlg::VideoDialog& dialog = window->dialog;
  if (app::take_video_answers(app, dialog, window->list))
    winui::request_frame_within(std::chrono::milliseconds(250));
  if (auto folder = app::take_picked_path(app, k_folder_picker))
    dialog.folder = folder->string();
  // Runs before the body, so that a yes given in this frame is read by the body in the same frame.
  show_question(windows, dialog, window->list);

  const VideoView view{.picking = app.pickers.holds(k_folder_picker)};
  // Enter in the address looks it up, elsewhere it is Download Now: the
  // body reads Enter.
  const DialogWindowSpec spec{.name = k_video_name,
                              .title = k_video_title,
                              .size = k_video_size,
                              .by_itself = window->from_outside,
                              .escape = EscapeKey::close};
  const VideoAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return video_dialog_ui(dialog, window->list, window->rows, view, width, x, y);
  });
  if (answer.look_up)
    (void)app::start_video_look_up(app, dialog, window->list);
  if (answer.install != videodlg::InstallKind::none)
    start_install(app, dialog, answer.install);
  if (answer.browse) {
    app::start_picker(app, k_folder_picker, app::untitled_folder_request(dialog.folder));
  }
  // One Helpers window at a time: further clicks leave the open one and its state as they are.
  if (answer.open_helpers && !window->helpers_window)
    window->helpers_window = helpers_window(helpers::new_helper_choice());
  // A true result ends the Helpers window. The helpers may have changed in it, so what was read of
  // them is marked stale, and with a page already looked up a rebuild is asked for once they are
  // read again.
  if (window->helpers_window &&
      show_helpers_window(app, windows, k_video_helpers_name, *window->helpers_window)) {
    window->helpers_window.reset();
    videodlg::mark_helpers_stale(dialog);
    if (dialog.info)
      dialog.rebuild_after_read = true;
  }

  const ParentAnswer parent = answer.kind == VideoAnswer::Kind::close      ? ParentAnswer::cancelled
                              : answer.kind == VideoAnswer::Kind::finished ? ParentAnswer::ok
                                                                           : ParentAnswer::none;
  // Called every frame, also with no answer from the body, because its question about the folder
  // can stay open over many frames. The typed folder is resolved against the profile first.
  const FolderStep step = ensure_folder(windows, window->folder_question, parent,
                                        model::resolve_against_profile(dialog.folder), k_video_name);
  // Closing drops the state that `window` and `dialog` refer to, so nothing below may run after
  // it.
  if (step == FolderStep::cancelled) {
    states.close(k_video_name);
    return;
  }
  if (step != FolderStep::go_on)
    return;
  // Reached only when the folder step says go on. A pending outcome keeps the window and its state
  // for a later frame; any other closes it.
  const app::VideoFinish finish = app::finish_video_window(app, dialog, window->list);
  if (finish.outcome != app::VideoWindowOutcome::pending)
    states.close(k_video_name);
}

} // namespace tov::dialogs::video
