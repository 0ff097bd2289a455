#include "app/core/video/video_windows.hpp"

#include "app/core/app/app.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/video/helpers.hpp"
#include "app/core/video/helpers_offer.hpp"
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

videodlg::SubtitlePrefs saved_subtitles(const App& app) {
  const auto& subs = app.settings.video_subs;
  return {subs.langs, subs.automatic, subs.embed};
}

void start_update_check(App& app) {
  if (app.engine)
    helpers::check_ytdlp_update_once(app.engine->runtime(),
                                     download::with_context(settings::current_net_config(), app.engine));
}

bool has_ffmpeg(const videodlg::VideoDialog& dialog) {
  return dialog.helpers.ffmpeg.has_value();
}

} // namespace

void open_video_window(App& app, const ipc::Envelope* request) {
  const bool for_page = request && request->video_page && !text::trim(*request->video_page).empty();
  if (app.video_window && !for_page)
    return;
  start_update_check(app);
  std::string folder = folder_of(app, model::CategoryKind::video).string();
  if (for_page) {
    app.video_window = videodlg::new_video_dialog(std::move(folder), *request->video_page, *request);
  } else {
    std::optional<std::string> clipboard;
    if (app.last_clipboard && *app.last_clipboard)
      clipboard = std::string(text::trim(**app.last_clipboard));
    app.video_window = videodlg::blank_video_dialog(std::move(folder), clipboard);
  }
  app.video_list.reset();
  videodlg::set_string_list(*app.video_window, saved_subtitles(app));
}

bool show_media_window(App& app, const ShowRequest& request) {
  const std::string_view name = request.name;
  if (name == "gallery") {
    app.gallery_window =
        gallerydlg::new_gallery_dialog(k_sample_gallery, folder_of(app, model::CategoryKind::general));
    return true;
  }
  if (name != "video-page" && name != "video-subs" && name != "video-adaptive" && name != "video-helpers" &&
      name != "video-playlist")
    return false;
  open_video_window(app);
  if (!app.video_window)
    return true;
  auto& dialog = *app.video_window;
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
    none.read = true;
    none.tools = dialog.helpers.tools;
    dialog.helpers = std::move(none);
    dialog.helpers_slot.reset();
  } else if (name == "video-playlist") {
    app.video_list = playlistdlg::demo_playlist(request.detail);
  }
  return true;
}

std::optional<std::chrono::milliseconds> take_media_answers(App& app) {
  const std::optional<std::chrono::milliseconds> offer = helpers_offer_step(app);
  if (app.gallery_window)
    gallerydlg::take_answers(*app.gallery_window);
  if (!app.video_window) {
    app.video_list.reset();
    return offer;
  }
  auto& dialog = *app.video_window;
  const std::string_view language = i18n::current_language_code();
  std::optional<videodlg::ListFound> list;
  if (videodlg::take_look_up(dialog, language, &list) && list) {
    playlistdlg::PlaylistView view =
        playlistdlg::new_view(list->context.ytdlp, dialog.looked_up_address, std::move(list->context.context),
                              list->count, std::move(list->title));
    app.video_list = std::move(view);
  }
  videodlg::take_install(dialog);
  videodlg::take_helpers(dialog, language);
  videodlg::request_helpers(dialog, app.workers, app.wake);
  // A window opened for a browser's page looks it up as soon as it can
  // (yt-dlp found or installed); the drawn window would do the same.
  if (dialog.auto_look_up && app.engine && videodlg::look_up_possible(dialog)) {
    // The worker keeps the engine context, and so its runtime, alive.
    std::shared_ptr<Runtime> runtime(app.engine, &app.engine->runtime());
    videodlg::start_look_up(dialog, std::move(runtime),
                            download::with_context(settings::current_net_config(), app.engine), app.wake);
  }
  if (app.video_list && playlistdlg::poll(*app.video_list))
    return std::min(offer.value_or(std::chrono::milliseconds(250)), std::chrono::milliseconds(250));
  return offer;
}

} // namespace tov::app
