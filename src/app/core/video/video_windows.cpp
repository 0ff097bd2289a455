/*
 * Ties the video window's state to the running application: its engine, settings, workers and
 * clipboard. A window starts in first_video_window; from then on take_video_answers, run once per
 * frame, moves finished background answers into the dialog and may start the next step. The dialog
 * and the optional list view are passed side by side, and a list that is present decides whether a
 * download may start. Starting a look-up drops the list, and an answer that finds one fills it
 * again.
 */
#include "app/core/video/video_windows.hpp"

#include "app/core/app/app.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/video/helpers.hpp"
#include "app/model/category_folder.hpp"
#include "app/settings/net_config.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::app {
namespace {

// A category page of a public media archive: the gallery window's sample.
constexpr std::string_view k_sample_gallery =
    "https://commons.wikimedia.org/wiki/Category:Lighthouses_in_Portugal";

std::filesystem::path folder_of(const App& app, model::CategoryKind kind) {
  return model::category_folder(model::Category{kind}, app.downloads_dir, app.settings.category_dirs);
}

// Filled by position, so the order must follow SubtitlePrefs' fields: automatic and embed are both
// bool, and swapping them would still compile.
videodlg::SubtitlePrefs saved_subtitles(const App& app) {
  const auto& subs = app.settings.video_subs;
  return {subs.langs, subs.automatic, subs.embed};
}

void start_update_check(App& app) {
  if (app.engine)
    helpers::check_ytdlp_update_once(app.engine->runtime(),
                                     download::with_context(settings::current_net_config(), app.engine));
}

// Also false until the helpers have been read, even if ffmpeg is installed; a sample built on that
// early answer is rebuilt by take_helpers.
bool has_ffmpeg(const videodlg::VideoDialog& dialog) {
  return dialog.helpers.ffmpeg.has_value();
}

} // namespace

bool is_video_page_request(const ipc::Envelope& request) {
  return request.video_page && !text::trim(*request.video_page).empty();
}

videodlg::VideoDialog first_video_window(App& app, const ipc::Envelope* request) {
  start_update_check(app);
  std::string folder = folder_of(app, model::CategoryKind::video).string();
  videodlg::VideoDialog dialog;
  if (request && is_video_page_request(*request)) {
    dialog = videodlg::new_video_dialog(std::move(folder), *request->video_page, *request);
  } else {
    dialog = videodlg::blank_video_dialog(std::move(folder), clipboard_text());
  }
  // Comes after both branches, since each replaces the whole dialog and would discard preferences
  // set earlier.
  videodlg::set_string_list(dialog, saved_subtitles(app));
  return dialog;
}

bool show_video_sample(videodlg::VideoDialog& dialog, std::optional<playlistdlg::PlaylistView>& list,
                       const ShowRequest& request) {
  const std::string_view name = request.name;
  const std::string_view language = i18n::current_language_code();
  if (name == "video-subs") {
    videodlg::demo_with_subtitles(dialog, has_ffmpeg(dialog), language);
    if (!request.detail.empty())
      videodlg::select_choice_by_label(dialog, request.detail);
  } else if (name == "video-adaptive") {
    videodlg::demo_adaptive(dialog, has_ffmpeg(dialog), language);
  } else if (name == "video-helpers") {
    // The state of a computer without the helpers: the window offers them.
    videodlg::HelperState none;
    // Counts as a finished read, so the request_helpers call of the next frame doesn't look for
    // the real programs and overwrite this state.
    none.read = true;
    none.tools = dialog.helpers.tools;
    dialog.helpers = std::move(none);
    // Drops a read still running, whose answer take_helpers would otherwise put over the sample.
    dialog.helpers_slot.reset();
  } else if (name == "video-playlist") {
    list = playlistdlg::demo_playlist(request.detail);
    dialog.info.reset();
    dialog.choices.clear();
    dialog.error_text.reset();
    dialog.address = std::string(playlistdlg::k_demo_address);
    dialog.looked_up_address = dialog.address;
    // Left on, this would let take_video_answers look the sample address up for real, and that
    // start would reset the list just made.
    dialog.auto_look_up = false;
  } else {
    return false;
  }
  return true;
}

gallerydlg::GalleryDialog sample_gallery_window(const App& app) {
  return first_gallery_window(app, k_sample_gallery);
}

gallerydlg::GalleryDialog first_gallery_window(const App& app, std::string_view address) {
  return gallerydlg::new_gallery_dialog(address, folder_of(app, model::CategoryKind::general));
}

bool start_video_look_up(App& app, videodlg::VideoDialog& dialog,
                         std::optional<playlistdlg::PlaylistView>& list) {
  if (!app.engine)
    return false;
  // The worker keeps the engine context, and so its runtime, alive.
  std::shared_ptr<Runtime> runtime(app.engine, &app.engine->runtime());
  if (!videodlg::start_look_up(dialog, std::move(runtime),
                               download::with_context(settings::current_net_config(), app.engine), app.wake))
    return false;
  // Reached only once a look-up has started; a refused one leaves the list and its chosen entries
  // as they were.
  list.reset();
  return true;
}

bool take_video_answers(App& app, videodlg::VideoDialog& dialog,
                        std::optional<playlistdlg::PlaylistView>& list) {
  const std::string_view language = i18n::current_language_code();
  std::optional<videodlg::ListFound> found;
  if (videodlg::take_look_up(dialog, language, &found) && found)
    list = playlistdlg::new_view(found->context.ytdlp, dialog.looked_up_address,
                                 std::move(found->context.context), found->count, std::move(found->title));
  // An install's answer makes the helpers stale, so it is taken before request_helpers, which can
  // then start the new read in this same frame.
  videodlg::take_install(dialog);
  videodlg::take_helpers(dialog, language);
  videodlg::request_helpers(dialog, app.workers, app.wake);
  // A window opened for a browser's page looks it up as soon as it can
  // (yt-dlp found or installed).
  if (dialog.auto_look_up && videodlg::look_up_possible(dialog))
    (void)start_video_look_up(app, dialog, list);
  return list && playlistdlg::poll(*list);
}

bool download_possible(const videodlg::VideoDialog& dialog,
                       const std::optional<playlistdlg::PlaylistView>& list) {
  if (!list)
    return videodlg::download_possible(dialog);
  // A list needs no file name or quality choices in the dialog, so those checks of the single
  // video are left out here.
  return text::trim(dialog.address) == dialog.looked_up_address && !dialog.lookup_slot &&
         dialog.install_kind == videodlg::InstallKind::none && list->chosen_count != 0 && !list->run;
}

std::optional<std::string> download_tooltip(const videodlg::VideoDialog& dialog,
                                            const std::optional<playlistdlg::PlaylistView>& list) {
  if (auto tip = videodlg::download_tooltip(dialog))
    return tip;
  if (list && list->run)
    return "Wait for the list, or stop listing";
  // Other reasons for a disabled button, such as a list with no chosen entry, get no tooltip.
  return std::nullopt;
}

} // namespace tov::app
