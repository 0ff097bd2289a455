/*
 * Works out what the window shows from a VideoDialog that it only reads. The rules build on each
 * other: the status line uses the install offer, and the embed box depends on whether subtitles
 * are enabled, which in turn depends on the chosen quality. Nothing is cached, so the body can ask
 * again each frame and follows any change of the helpers, the page or the choice.
 */
#include "app/dialogs/video/model.hpp"

#include <algorithm>

#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::video {
namespace {

// Null before a page is read or when the index lies outside the choices, so callers must test it.
// The pointer goes into dialog.choices and holds only until that vector changes.
const tools::video::FormatChoice* chosen(const videodlg::VideoDialog& dialog) {
  if (!dialog.info || dialog.choice_index >= dialog.choices.size())
    return nullptr;
  return &dialog.choices[dialog.choice_index];
}

// Option 0 is "None"; a stored choice counts only while the drop-down is enabled.
bool subtitle_chosen(const videodlg::VideoDialog& dialog) {
  return subtitles_enabled(dialog) && dialog.subtitle_choice != 0;
}

} // namespace

std::optional<Offer> helper_offer(const videodlg::VideoDialog& dialog) {
  // Not read yet is not missing: nothing is offered until the read tells.
  if (!dialog.helpers.read)
    return std::nullopt;
  if (!dialog.helpers.ytdlp)
    return Offer{"Video lookups use yt-dlp (about 23 MB, checked against its signature).",
                 videodlg::InstallKind::ytdlp};
  if (!dialog.helpers.ffmpeg)
    return Offer{"The best qualities, MP3, Opus and FLAC need ffmpeg (about 80 MB).",
                 videodlg::InstallKind::ffmpeg};
  return std::nullopt;
}

// Compares the tallest picture of all with the tallest that has sound too. 1080 without sound and
// 720 with it gives true; 1080 with sound gives false; no format with a known height gives false.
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

// The order decides: running work hides everything else, and a shown list hides titles and offers.
// With a page read, the ffmpeg offer replaces the title only if the best picture needs merging.
StatusLine status_line(const videodlg::VideoDialog& dialog, bool list_shown) {
  if (dialog.install_kind == videodlg::InstallKind::ytdlp)
    return {StatusKind::installing, "Downloading and verifying yt-dlp...", true};
  if (dialog.install_kind == videodlg::InstallKind::ffmpeg)
    return {StatusKind::installing, "Downloading and verifying ffmpeg (about 80 MB)...", true};
  if (dialog.lookup_slot)
    return {StatusKind::looking_up, "Looking the page up...", true};
  if (list_shown)
    return {StatusKind::list, {}, false};
  auto offer = helper_offer(dialog);
  // The line says what its install button beside it offers: without
  // yt-dlp too (a sample shown) that is yt-dlp.
  if (dialog.info && offer && !dialog.helpers.ffmpeg && best_needs_merging(*dialog.info))
    return {StatusKind::ffmpeg_offer, offer->text, false};
  if (dialog.info)
    return {StatusKind::title, dialog.info->title, false};
  if (offer)
    return {StatusKind::offer, offer->text, false};
  return {};
}

bool shows_flac_note(const videodlg::VideoDialog& dialog) {
  const auto* choice = chosen(dialog);
  return !dialog.error_text && choice && choice->selector == "flac:";
}

std::vector<std::string> subtitle_options(const videodlg::VideoDialog& dialog) {
  std::vector<std::string> options;
  options.emplace_back(dialog.info && dialog.subtitle_entries.empty() ? i18n::tr("None on this page")
                                                                      : i18n::tr("None"));
  auto uploaded = std::count_if(dialog.subtitle_entries.begin(), dialog.subtitle_entries.end(),
                                [](const auto& e) { return !e.automatic; });
  // This extra option shifts the entries: with one uploaded subtitle the first entry is option 1,
  // with two or more it is option 2. Whoever reads subtitle_choice has to count the same way.
  if (uploaded >= 2)
    options.emplace_back(i18n::tr("All the uploader's"));
  for (const auto& entry : dialog.subtitle_entries)
    options.push_back(entry.automatic
                          ? i18n::format_named(i18n::tr("{language}, automatic"), {{"language", entry.name}})
                          : entry.name);
  return options;
}

// Only a chosen audio quality switches subtitles off; with no valid choice the entries alone
// decide.
bool subtitles_enabled(const videodlg::VideoDialog& dialog) {
  const auto* choice = chosen(dialog);
  return !dialog.subtitle_entries.empty() && !(choice && choice->is_audio());
}

// With no subtitle chosen the box is disabled without a tooltip. Otherwise missing ffmpeg is named
// first, and the container only when ffmpeg is there.
EmbedBox embed_box(const videodlg::VideoDialog& dialog) {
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
  // A disabled box shows no tick, though embed_subtitles itself stays as it was.
  box.ticked = box.enabled && dialog.embed_subtitles;
  return box;
}

} // namespace tov::dialogs::video
