// The video window's rules the application uses too: when "Look up" and
// "Download" may be pressed, the read of the helpers, the start of a look-up
// and the two built-in samples. What the window shows from its state is the
// window's own (dialogs/video/model.hpp).

#include <algorithm>

#include "app/core/video/videodlg.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::videodlg {
namespace {

std::string trimmed_address(const VideoDialog& dialog) {
  return std::string(text::trim(dialog.address));
}

bool web_address(std::string_view text) {
  auto parsed = url::Url::parse(text);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

constexpr std::string_view k_sample_address = "https://talks.example/talk";

constexpr std::string_view k_sample_with_subtitles = R"json({
  "title": "A conference talk about download managers, recorded in Lisbon",
  "duration": 1830, "language": "en",
  "formats": [
    {"format_id": "140", "ext": "m4a", "vcodec": "none", "acodec": "mp4a", "filesize": 29000000},
    {"format_id": "18", "ext": "mp4", "height": 360, "vcodec": "avc1", "acodec": "mp4a", "filesize": 61000000},
    {"format_id": "137", "ext": "mp4", "height": 1080, "vcodec": "avc1", "acodec": "none", "filesize": 412000000}
  ],
  "subtitles": {"de": [{"name": "German"}], "pt-PT": [{"name": "Portuguese (Portugal)"}], "ar": [{"name": "Arabic"}]},
  "automatic_captions": {"en-orig": [{"name": "English (Original)"}], "en": [{"name": "English"}]}
})json";

constexpr std::string_view k_sample_adaptive = R"json({
  "title": "A conference talk about download managers, recorded in Lisbon",
  "duration": 1830, "language": "en",
  "formats": [
    {"format_id": "140", "ext": "m4a", "vcodec": "none", "acodec": "mp4a", "filesize": 29000000},
    {"format_id": "137", "ext": "mp4", "height": 1080, "vcodec": "avc1", "acodec": "none", "filesize": 412000000},
    {"format_id": "136", "ext": "mp4", "height": 720, "vcodec": "avc1", "acodec": "none", "filesize": 201000000}
  ]
})json";

void show_sample(VideoDialog& dialog, std::string_view sample, bool has_ffmpeg, std::string_view language) {
  auto info = tools::video::read_raw_video(sample);
  if (!info)
    return;
  dialog.address = std::string(k_sample_address);
  dialog.looked_up_address = dialog.address;
  dialog.auto_look_up = false;
  set_video_info(dialog, std::move(*info), has_ffmpeg, language);
  // The helpers are read on a worker: a sample shown before their answer
  // came is built again for the programs that are there.
  if (!dialog.helpers.read)
    dialog.rebuild_after_read = true;
}

} // namespace

HelperState read_helper_state() {
  HelperState state;
  state.read = true;
  state.tools = tools::tools_dir();
  // NOTE: the system's own yt-dlp or ffmpeg is asked its version once per
  // process (then remembered), which may take a moment on a first read.
  state.ytdlp = tools::installed_program(state.tools, tools::Helper::ytdlp);
  state.ffmpeg = tools::installed_program(state.tools, tools::Helper::ffmpeg);
  return state;
}

bool request_helpers(VideoDialog& dialog, app::Workers& workers, std::function<void()> wake) {
  if (dialog.helpers.read || dialog.helpers_slot)
    return false;
  app::ResultSlot<HelperState> slot;
  auto started = workers.start([slot, wake = std::move(wake)] {
    slot.store(read_helper_state());
    if (wake)
      wake();
  });
  if (!started)
    return false;
  dialog.helpers_slot = std::move(slot);
  return true;
}

bool take_helpers(VideoDialog& dialog, std::string_view language) {
  if (!dialog.helpers_slot)
    return false;
  auto state = dialog.helpers_slot->take();
  if (!state)
    return false;
  dialog.helpers_slot.reset();
  dialog.helpers = std::move(*state);
  if (std::exchange(dialog.rebuild_after_read, false) && dialog.info) {
    // The row the user picked stays picked when the new choices hold it.
    std::optional<std::string> picked;
    if (dialog.choice_picked && dialog.choice_index < dialog.choices.size())
      picked = dialog.choices[dialog.choice_index].label;
    set_video_info(dialog, *dialog.info, dialog.helpers.ffmpeg.has_value(), language);
    if (picked)
      for (std::size_t i = 0; i < dialog.choices.size(); ++i)
        if (dialog.choices[i].label == *picked) {
          dialog.choice_index = i;
          dialog.choice_picked = true;
          dialog.reveal_choice = true;
          refresh_file_name(dialog);
          break;
        }
    if (auto wanted = std::exchange(dialog.label_to_pick, std::nullopt))
      select_choice_by_label(dialog, *wanted);
  }
  return true;
}

void mark_helpers_stale(VideoDialog& dialog) {
  dialog.helpers.read = false;
  // A read already running may have seen the old programs: its answer is
  // left unread and a new read starts.
  dialog.helpers_slot.reset();
}

bool look_up_possible(const VideoDialog& dialog) {
  return web_address(trimmed_address(dialog)) && !dialog.lookup_slot &&
         dialog.install_kind == InstallKind::none && dialog.helpers.ytdlp.has_value();
}

std::string look_up_address(const VideoDialog& dialog) {
  return tools::video::normalize_address(trimmed_address(dialog));
}

bool start_look_up(VideoDialog& dialog, std::shared_ptr<Runtime> runtime, download::EngineSettings settings,
                   std::function<void()> wake) {
  if (!look_up_possible(dialog) || !runtime)
    return false;
  std::string address = look_up_address(dialog);
  dialog.address = address;
  auto slot = std::make_shared<tools::video::LookUpSlot>();
  ipc::Envelope request = request_for_address(dialog);
  tools::BrowserContext context = browser_context(request);
  dialog.lookup_context = LookupContext{dialog.helpers.ytdlp->exe, context};
  tools::video::LookUpRequest look_up;
  look_up.ytdlp = dialog.helpers.ytdlp->exe;
  look_up.address = address;
  look_up.context = context;
  look_up.referer = request.referer;
  look_up.user_agent = request.user_agent;
  look_up.cookie = request.cookies;
  look_up.settings = std::move(settings);
  tools::video::start_video_lookup(std::move(runtime), std::move(look_up), slot, std::move(wake));
  dialog.lookup_slot = std::move(slot);
  dialog.auto_look_up = false;
  dialog.looked_up_address = address;
  dialog.info.reset();
  dialog.choices.clear();
  dialog.error_text.reset();
  return true;
}

bool download_possible(const VideoDialog& dialog) {
  return dialog.info && trimmed_address(dialog) == dialog.looked_up_address && !dialog.lookup_slot &&
         dialog.install_kind == InstallKind::none && !dialog.choices.empty() &&
         !text::trim(dialog.file_name).empty();
}

std::optional<std::string> download_tooltip(const VideoDialog& dialog) {
  if (trimmed_address(dialog) != dialog.looked_up_address)
    return "Look up the new address first";
  return std::nullopt;
}

void demo_with_subtitles(VideoDialog& dialog, bool has_ffmpeg, std::string_view language) {
  show_sample(dialog, k_sample_with_subtitles, has_ffmpeg, language);
}

void demo_adaptive(VideoDialog& dialog, bool has_ffmpeg, std::string_view language) {
  show_sample(dialog, k_sample_adaptive, has_ffmpeg, language);
}

} // namespace tov::videodlg
