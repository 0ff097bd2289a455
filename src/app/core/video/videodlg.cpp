/*
 * Turns what comes from outside (clipboard text, a browser's request, a looked-up video) into the
 * fields of VideoDialog, and runs the helper installs. A dialog is made blank or for a request,
 * then given its subtitle preferences, and set_video_info later fills in qualities, subtitles and
 * file name from the look-up. The preferences have to be there first, because the preselected
 * subtitle is worked out from them at that moment. The request's cookies, headers and title are
 * used only while the typed address still equals the one the request came with.
 */
#include "app/core/video/videodlg.hpp"

#include <fmt/format.h>

#include "app/core/actions/address_list.hpp"
#include "app/core/video/tool_errors.hpp"
#include "base/percent_encoding.hpp"
#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/web_address.hpp"
#include "base/white_space.hpp"
#include "engine/download/naming.hpp"
#include "i18n/i18n.hpp"
#include "i18n/language.hpp"
#include "i18n/placeholder.hpp"
#include "tools/install.hpp"

namespace tov::videodlg {
namespace {

// Compares plain text, so only surrounding white space is forgiven. Typing another address and
// then the first one again restores the match.
bool same_address(const VideoDialog& dialog) {
  return text::trim(dialog.address) == dialog.request_address;
}

// The last path segment (even an empty one), percent-decoded, cut at its
// last dot.
std::optional<std::string> file_stem(std::string_view address) {
  auto parsed = url::Url::parse(address);
  if (!parsed)
    return std::nullopt;
  std::string_view path = parsed->path();
  std::size_t slash = path.rfind('/');
  // Decoding follows the split, so an encoded slash (%2F) doesn't cut the segment.
  // "/media/my%20clip.v2.mp4" gives "my clip.v2", and a path ending in a slash gives an empty
  // stem.
  std::string segment = url::percent_decode(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (std::size_t dot = segment.rfind('.'); dot != std::string::npos)
    segment.resize(dot);
  return segment;
}

InstallOutcome outcome_of(std::expected<tools::Installed, tools::InstallError> installed) {
  if (installed)
    return std::move(*installed);
  return errors::tools_message(installed.error());
}

std::string base_of(std::string_view code) {
  return text::ascii_lower(i18n::base_language(code));
}

} // namespace

VideoDialog blank_video_dialog(std::string folder, const std::optional<std::string>& clipboard) {
  VideoDialog dialog;
  dialog.folder = std::move(folder);
  if (clipboard) {
    std::string text(text::trim(*clipboard));
    if (url::is_web_address(text) && !app::holds_several_addresses(text))
      dialog.address = std::move(text);
  }
  return dialog;
}

VideoDialog new_video_dialog(std::string folder, std::string_view address, ipc::Envelope request) {
  VideoDialog dialog = blank_video_dialog(std::move(folder), std::nullopt);
  dialog.address = tools::video::normalize_address(address);
  // Takes the normalized form, not the raw one: same_address compares text, and a difference here
  // would cut the window off from its own request and cookies.
  dialog.request_address = dialog.address;
  dialog.request = std::move(request);
  dialog.auto_look_up = true;
  return dialog;
}

void set_string_list(VideoDialog& dialog, SubtitlePrefs prefs) {
  dialog.embed_subtitles = prefs.embed;
  dialog.subtitle_prefs = std::move(prefs);
}

ipc::Envelope request_for_address(const VideoDialog& dialog) {
  return same_address(dialog) ? dialog.request : ipc::Envelope{};
}

tools::BrowserContext browser_context(const ipc::Envelope& request) {
  tools::BrowserContext context;
  // An empty jar isn't assigned, so the context's cookies keep their default value.
  if (!request.cookie_jar.empty())
    context.cookies = request.cookie_jar;
  context.referrer = request.referer;
  context.user_agent = request.user_agent;
  context.cookie_header = request.cookies;
  return context;
}

std::size_t preselect_subtitle(const SubtitlePrefs& prefs,
                               const std::vector<tools::video::SubtitleChoice>& entries) {
  if (prefs.langs.empty())
    return 0;
  std::size_t uploaded = 0;
  for (const auto& entry : entries)
    uploaded += entry.automatic ? 0 : 1;
  // The row for all uploaded subtitles exists only from two uploads on, and it moves the entries
  // down by one. With de and pt-PT uploaded and en automatic, uploaded is 2 and first is 2, so en
  // at index 2 becomes option 4; with de alone uploaded, de is option 1.
  const bool all_offered = uploaded >= 2;
  const std::size_t first = all_offered ? 2 : 1;
  auto position = [&](auto matches) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (matches(entries[i]))
        return first + i;
    return std::nullopt;
  };
  // Only the first saved language steers the preselection.
  const std::string& wanted = prefs.langs.front();
  if (wanted == "all") {
    if (all_offered)
      return 1;
    // Without that row, "all" means the single uploaded entry; automatic captions never stand in
    // for it, and with no upload the result is 0.
    return position([](const auto& e) { return !e.automatic; }).value_or(0);
  }
  // Matches loosen step by step: code and kind, then the code in either kind, then the base
  // language, so a wanted pt-BR can settle for pt-PT.
  if (auto exact =
          position([&](const auto& e) { return e.code == wanted && e.automatic == prefs.automatic; }))
    return *exact;
  if (auto code = position([&](const auto& e) { return e.code == wanted; }))
    return *code;
  std::string base = base_of(wanted);
  return position([&](const auto& e) { return base_of(e.code) == base; }).value_or(0);
}

void set_video_info(VideoDialog& dialog, tools::video::VideoInfo info, bool has_ffmpeg,
                    std::string_view language) {
  // A title equal to the address's file stem says nothing beyond the file name, so the browser's
  // title replaces it: for ".../clip.mp4" titled "clip", the request's video_title wins. Any other
  // title stays.
  if (dialog.request.video_title && !text::trim(*dialog.request.video_title).empty() && same_address(dialog))
    if (auto stem = file_stem(text::trim(dialog.address));
        stem && !stem->empty() && *stem == text::trim(info.title))
      info.title = text::trim(*dialog.request.video_title);
  // Forgets the picked row, as its index may mean another quality in the new choices; take_helpers
  // notes the label beforehand and picks it again.
  dialog.choice_picked = false;
  dialog.reveal_choice = false;
  dialog.new_choices = true;
  dialog.choices = tools::video::format_choices(info, has_ffmpeg);
  dialog.choice_index = 0;
  if (dialog.choices.empty())
    dialog.error_text = std::string(i18n::tr("No video this can download on that page"));
  else
    dialog.error_text.reset();
  dialog.subtitle_entries = tools::video::pick_subtitle_languages(info, language);
  dialog.subtitle_choice = preselect_subtitle(dialog.subtitle_prefs, dialog.subtitle_entries);
  // Moved only now because the choices and subtitles above read it; refresh_file_name then needs
  // it in the dialog, along with choice_index 0.
  dialog.info = std::move(info);
  refresh_file_name(dialog);
}

void refresh_file_name(VideoDialog& dialog) {
  // With no choices the earlier file name stays in place; download_possible checks the choices
  // separately.
  if (!dialog.info || dialog.choice_index >= dialog.choices.size())
    return;
  dialog.file_name = fmt::format("{}.{}", naming::safe_file_name(dialog.info->title),
                                 dialog.choices[dialog.choice_index].container);
}

std::string format_label(std::string_view label) {
  constexpr std::string_view k_original = "Audio only original";
  constexpr std::string_view k_audio = "Audio only";
  // The longer prefix goes first: "Audio only original m4a" also starts with "Audio only" and
  // would otherwise show "original m4a" as its type.
  if (label.size() > 18 && label.starts_with(k_original))
    return i18n::format_named(i18n::tr("Audio only, original {type}"),
                              {{"type", text::trim(label.substr(k_original.size()))}});
  if (label.size() >= 10 && label.starts_with(k_audio))
    return i18n::format_named(i18n::tr("Audio only {type}"),
                              {{"type", text::trim(label.substr(k_audio.size()))}});
  // U+2066 is the left-to-right isolate, which keeps the parts of a label in order inside
  // right-to-left text.
  return i18n::isolate_bidi(U'\u2066', label);
}

std::string cookie_source_label(std::string_view browser) {
  static constexpr std::pair<std::string_view, std::string_view> k_names[] = {
      {"chrome", "Chrome"},   {"chromium", "Chromium"}, {"edge", "Edge"},
      {"firefox", "Firefox"}, {"brave", "Brave"},       {"opera", "Opera"},
      {"vivaldi", "Vivaldi"}, {"whale", "Whale"},       {"safari", "Safari"}};
  for (const auto& [id, name] : k_names)
    if (browser == id)
      return std::string(name);
  return "?";
}

std::string keyring_message(std::string_view browser) {
  return i18n::format_named(i18n::tr("yt-dlp couldn't get the key to {browser}'s cookies from the system's "
                                     "keyring. Unlock the keyring and look the page up again."),
                            {{"browser", std::string(browser)}});
}

// Parameters are taken by value because the coroutine can outlive its caller's variables across
// the co_await.
Task<void> install_helper_task(download::EngineSettings settings, std::filesystem::path tools,
                               app::ResultSlot<InstallOutcome> slot, std::function<void()> wake,
                               InstallKind kind) {
  // Every kind other than ffmpeg, none included, installs yt-dlp.
  if (kind == InstallKind::ffmpeg) {
    auto task = tools::install_ffmpeg(tools, std::move(settings));
    auto installed = co_await std::move(task);
    slot.store(outcome_of(std::move(installed)));
  } else {
    auto task = tools::install_ytdlp(tools, std::move(settings));
    auto installed = co_await std::move(task);
    slot.store(outcome_of(std::move(installed)));
  }
  // Wakes after the store, so the frame it asks for finds the answer. An empty wake is skipped,
  // since calling an empty std::function throws.
  if (wake)
    wake();
}

} // namespace tov::videodlg
