// The video window's rules: when "Look up" and "Download" may be pressed,
// what the status line, the offer and the subtitle row show, the start of a
// look-up and the two built-in samples.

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

const tools::video::FormatChoice* chosen(const VideoDialog& dialog) {
  if (!dialog.info || dialog.choice_index >= dialog.choices.size())
    return nullptr;
  return &dialog.choices[dialog.choice_index];
}

bool subtitle_chosen(const VideoDialog& dialog) {
  return subtitles_enabled(dialog) && dialog.subtitle_choice != 0;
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
  if (std::exchange(dialog.rebuild_after_read, false) && dialog.info)
    set_video_info(dialog, *dialog.info, dialog.helpers.ffmpeg.has_value(), language);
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

bool start_look_up(VideoDialog& dialog, std::shared_ptr<Runtime> runtime, download::EngineSettings settings,
                   std::function<void()> wake) {
  if (!look_up_possible(dialog) || !runtime)
    return false;
  std::string address = tools::video::normalize_address(trimmed_address(dialog));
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

std::optional<Offer> helper_offer(const VideoDialog& dialog) {
  if (!dialog.helpers.ytdlp)
    return Offer{"Video lookups use yt-dlp (about 23 MB, checked against its signature).",
                 InstallKind::ytdlp};
  if (!dialog.helpers.ffmpeg)
    return Offer{"The best qualities, MP3, Opus and FLAC need ffmpeg (about 80 MB).", InstallKind::ffmpeg};
  return std::nullopt;
}

bool best_needs_merging(const tools::video::VideoInfo& info) {
  std::optional<std::uint32_t> tallest_picture, tallest_whole;
  for (const auto& f : info.formats) {
    if (!f.has_video || !f.height)
      continue;
    tallest_picture = std::max(tallest_picture.value_or(0), *f.height);
    if (f.has_audio)
      tallest_whole = std::max(tallest_whole.value_or(0), *f.height);
  }
  return tallest_picture && (!tallest_whole || *tallest_whole < *tallest_picture);
}

StatusLine status_line(const VideoDialog& dialog, bool list_shown) {
  if (dialog.install_kind == InstallKind::ytdlp)
    return {StatusKind::installing, "Downloading and verifying yt-dlp...", true};
  if (dialog.install_kind == InstallKind::ffmpeg)
    return {StatusKind::installing, "Downloading and verifying ffmpeg (about 80 MB)...", true};
  if (dialog.lookup_slot)
    return {StatusKind::looking_up, "Looking the page up...", true};
  if (list_shown)
    return {StatusKind::list, {}, false};
  auto offer = helper_offer(dialog);
  if (dialog.info && !dialog.helpers.ffmpeg && best_needs_merging(*dialog.info))
    return {StatusKind::ffmpeg_offer, "The best qualities, MP3, Opus and FLAC need ffmpeg (about 80 MB).",
            false};
  if (dialog.info)
    return {StatusKind::title, dialog.info->title, false};
  if (offer)
    return {StatusKind::offer, offer->text, false};
  return {};
}

bool shows_flac_note(const VideoDialog& dialog) {
  const auto* choice = chosen(dialog);
  return !dialog.error_text && choice && choice->selector == "flac:";
}

std::vector<std::string> subtitle_options(const VideoDialog& dialog) {
  std::vector<std::string> options;
  options.emplace_back(dialog.info && dialog.subtitle_entries.empty() ? i18n::tr("None on this page")
                                                                      : i18n::tr("None"));
  auto uploaded = std::count_if(dialog.subtitle_entries.begin(), dialog.subtitle_entries.end(),
                                [](const auto& e) { return !e.automatic; });
  if (uploaded >= 2)
    options.emplace_back(i18n::tr("All the uploader's"));
  for (const auto& entry : dialog.subtitle_entries)
    options.push_back(entry.automatic
                          ? i18n::format_named(i18n::tr("{language}, automatic"), {{"language", entry.name}})
                          : entry.name);
  return options;
}

bool subtitles_enabled(const VideoDialog& dialog) {
  const auto* choice = chosen(dialog);
  return !dialog.subtitle_entries.empty() && !(choice && choice->is_audio());
}

EmbedBox embed_box(const VideoDialog& dialog) {
  EmbedBox box;
  if (!subtitle_chosen(dialog))
    return box;
  const auto* choice = chosen(dialog);
  bool video_container = choice && tools::video::is_video_container(choice->container);
  if (!dialog.helpers.ffmpeg)
    box.tooltip = "This needs ffmpeg";
  else if (!video_container)
    box.tooltip = "Only MP4 and MKV videos can hold subtitles";
  box.enabled = dialog.helpers.ffmpeg && video_container;
  box.ticked = box.enabled && dialog.embed_subtitles;
  return box;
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
