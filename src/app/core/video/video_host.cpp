// The video window's host work that is not drawing: the answers of its
// look-up and install taken into the window, a failed look-up turned into
// one sentence, the choice of a quality by its label and the record of a
// finished window.

#include <algorithm>

#include "app/core/video/playlistdlg.hpp"
#include "app/core/video/videodlg.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "engine/download/naming.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::videodlg {
namespace {

// Both sides of the label comparison in select_choice_by_label go through this. The error matching
// uses text::ascii_lower instead, because its search words are plain ASCII.
std::string unicode_lower(std::string_view text) {
  return text::lower(text);
}

// Where the failed look-up's cookies came from: nowhere, handed over with the page, or read by
// yt-dlp from the browser named in the options. The same refusal by a site needs different advice
// for each.
enum class Cookies { none, page, browser };

} // namespace

// The first matching test wins, so the order is part of the result: trouble reading the browser's
// cookies, then DRM, an unsupported page, and last a wanted sign-in. An error that matches none is
// returned as it came.
std::string lookup_error_sentence(std::string_view error, const std::optional<LookupContext>& context) {
  // Only the matching uses the lower-case copy; the {error} placeholder gets the text in its own
  // case.
  const std::string lower = text::ascii_lower(error);
  Cookies cookies = Cookies::none;
  std::string browser;
  // An empty jar, or a header of nothing but white space, counts as no cookies.
  bool page_cookies =
      context && ((context->context.cookies && !context->context.cookies->empty()) ||
                  (context->context.cookie_header && !text::trim(*context->context.cookie_header).empty()));
  if (page_cookies) {
    // Cookies handed over with the page win, and the options' browser is then not even looked up.
    // The browser's name stays empty in that case, so sentences for the page or none cases must
    // not use {browser}.
    cookies = Cookies::page;
  } else if (auto source = tools::cookie_source()) {
    cookies = Cookies::browser;
    browser = cookie_source_label(source->browser);
  }
  // The English text is the translation key and is translated before it is filled, so a
  // translation has to keep the placeholders' names.
  auto fill = [&](std::string_view english) {
    return i18n::format_named(i18n::tr(english), {{"browser", browser}, {"error", error}});
  };
  // With page cookies yt-dlp opens no browser's cookie store, so such an error goes on to the
  // general tests below.
  if (cookies == Cookies::browser && tools::is_cookie_error(error)) {
    if (lower.contains("could not copy chrome cookie database"))
      return fill(
          "yt-dlp can't read {browser}'s cookies while {browser} is open. Close {browser} and look the "
          "page up again, or choose Firefox in Options → Sites Logins.");
    if (lower.contains("could not find"))
      return fill(
          "yt-dlp found no cookies of {browser} on this computer. Check the browser and its profile in "
          "Options → Sites Logins.");
    if (lower.contains("decrypt") || lower.contains("unknown cookie version"))
      return fill(
          "{browser} keeps its cookies locked to itself on Windows, so yt-dlp can't read them. Choose "
          "Firefox in Options → Sites Logins, or use the Download video button over the video in "
          "{browser}.");
    if (lower.contains("keyring") || lower.contains("secretstorage") || lower.contains("kwallet"))
      return keyring_message(browser);
    // A cookie error of unknown cause keeps the helper's own words behind a translated start.
    return fill("yt-dlp couldn't read {browser}'s cookies: {error}");
  }
  if (lower.contains("drm"))
    return std::string(i18n::tr("This video is protected (DRM): no tool can save it."));
  if (lower.contains("unsupported url"))
    return std::string(
        i18n::tr("No video found on this page. Play the video, then use the Download video button over it."));
  if (lower.contains("sign in") || lower.contains("login") || lower.contains("private video")) {
    // Each case returns, so an error that asks for a sign-in never reaches the untranslated return
    // at the end.
    switch (cookies) {
    case Cookies::browser:
      return fill(
          "The site wants you signed in, even with {browser}'s cookies. Sign in to it in {browser}, then "
          "look the page up again.");
    case Cookies::page:
      return fill(
          "The site wants you signed in, even with your browser's cookies for this page. Sign in to it "
          "in your browser, then try again.");
    case Cookies::none:
      return fill(
          "This video needs you to be signed in. Use the Download video button over it in your browser, "
          "which passes your sign-in on, or choose your browser in Options → Sites Logins → Cookies for "
          "video sites.");
    }
  }
  return std::string(error);
}

// Returns false while there is no look-up or no answer yet, so it can be called repeatedly. True
// means the answer was used up and the slot is gone.
bool take_look_up(VideoDialog& dialog, std::string_view language, std::optional<ListFound>* list) {
  if (!dialog.lookup_slot)
    return false;
  std::optional<tools::video::VideoLookup> answer;
  {
    // The lock covers just the exchange. It must be released before the slot is reset below, since
    // the mutex lives in the slot.
    std::lock_guard lock(dialog.lookup_slot->mutex);
    answer = std::exchange(dialog.lookup_slot->answer, std::nullopt);
  }
  if (!answer)
    return false;
  dialog.lookup_slot.reset();
  // A list takes the context out of the dialog, for the look-ups that follow from it. Without a
  // context or with a null `list` the answer is dropped, and the result is still true.
  if (auto* found = std::get_if<tools::video::VideoList>(&*answer)) {
    if (auto context = std::exchange(dialog.lookup_context, std::nullopt); context && list)
      *list = ListFound{found->count, found->title, std::move(*context)};
  } else if (auto* failed = std::get_if<tools::proc::RunError>(&*answer)) {
    // The context is only read here and stays in the dialog, unlike with a list.
    dialog.error_text = lookup_error_sentence(failed->message(), dialog.lookup_context);
  } else {
    set_video_info(dialog, std::move(std::get<tools::video::VideoInfo>(*answer)),
                   dialog.helpers.ffmpeg.has_value(), language);
  }
  return true;
}

// Like take_look_up, it returns false until there is an outcome to take and true once it has been
// taken, whether the install worked or failed.
bool take_install(VideoDialog& dialog) {
  if (dialog.install_kind == InstallKind::none || !dialog.install_slot)
    return false;
  auto outcome = dialog.install_slot->take();
  if (!outcome)
    return false;
  // The dialog's kind is cleared at once, while `ran` keeps it for the sentence and the ffmpeg
  // test below.
  InstallKind ran = std::exchange(dialog.install_kind, InstallKind::none);
  dialog.install_slot.reset();
  // This comes before the failure test, so the helpers are read again after a failed install too.
  mark_helpers_stale(dialog);
  if (auto* failure = std::get_if<std::string>(&*outcome)) {
    dialog.error_text =
        i18n::format_named(i18n::tr("{what} could not be installed: {error}"),
                           {{"what", ran == InstallKind::ffmpeg ? "ffmpeg" : "yt-dlp"}, {"error", *failure}});
    return true;
  }
  // The helpers are read again on a worker; the choices that need ffmpeg
  // appear when that answer is taken.
  if (ran == InstallKind::ffmpeg && dialog.info)
    dialog.rebuild_after_read = true;
  return true;
}

// Picks the first choice whose label begins with the text, ignoring case. No match leaves the
// selection as it was, and an empty text matches the first choice.
void select_choice_by_label(VideoDialog& dialog, std::string_view text) {
  if (!dialog.info)
    return;
  // Choices that need ffmpeg come once the helpers are read: pick again then.
  if (dialog.rebuild_after_read)
    dialog.label_to_pick = std::string(text);
  const std::string wanted = unicode_lower(text);
  for (std::size_t i = 0; i < dialog.choices.size(); ++i) {
    std::string label = unicode_lower(dialog.choices[i].label);
    // Lets a format be named without its lead: for a label "Audio only MP3", the text "mp3"
    // matches what remains after the 11 characters of "audio only ".
    constexpr std::string_view k_audio = "audio only ";
    bool matches =
        label.starts_with(wanted) ||
        (label.starts_with(k_audio) && std::string_view(label).substr(k_audio.size()).starts_with(wanted));
    if (!matches)
      continue;
    dialog.choice_index = i;
    dialog.choice_picked = true;
    dialog.reveal_choice = true;
    // Comes after the new index is set, so the name is worked out from the new choice.
    refresh_file_name(dialog);
    return;
  }
}

// Gives nothing when the address does not parse, the page was not read or it offers no choices.
std::optional<SingleVideo> finished_video(const VideoDialog& dialog, const std::filesystem::path& folder) {
  auto address = url::Url::parse(text::trim(dialog.address));
  if (!address || !dialog.info || dialog.choices.empty())
    return std::nullopt;
  // An index left over from a longer list falls back to the last choice: 7 among 3 choices gives
  // 2. The empty test above keeps size() - 1 from wrapping around.
  const tools::video::FormatChoice& choice =
      dialog.choices[std::min(dialog.choice_index, dialog.choices.size() - 1)];
  SingleVideo video{choice.size,
                    choice.selector,
                    request_for_address(dialog),
                    std::move(*address),
                    folder / naming::safe_file_name(text::trim(dialog.file_name)),
                    {},
                    std::nullopt,
                    dialog.finish_choice != Finish::later};
  const auto& entries = dialog.subtitle_entries;
  // The "all" entry exists only with two or more uploaded subtitles; automatic ones do not count
  // towards it.
  auto uploaded = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.automatic; });
  const bool all_offered = uploaded > 1;
  SubtitlePrefs asked;
  if (dialog.subtitle_choice == 1 && all_offered) {
    asked.langs = {"all"};
  } else if (dialog.subtitle_choice != 0) {
    // Position 0 means no subtitles, and "all" takes position 1 when offered. With two uploaded
    // entries, position 3 gives 3 - 1 - 1 = 1, the second entry; without "all", position 2 gives
    // that same entry.
    std::size_t at = dialog.subtitle_choice - 1 - (all_offered ? 1 : 0);
    if (at < entries.size()) {
      asked.langs = {entries[at].code};
      asked.automatic = entries[at].automatic;
    }
  }
  // `asked` keeps the tick as the user set it, while the download embeds only where the container
  // can hold subtitles. An audio choice gets no subtitles at all, yet the wish is still recorded.
  asked.embed = dialog.embed_subtitles;
  if (!choice.is_audio()) {
    video.subs = asked;
    video.subs.embed = dialog.embed_subtitles && tools::video::is_video_container(choice.container);
  }
  // Left unset when the page offered no subtitles, so that such a video does not overwrite the
  // remembered setting in add_single_video.
  if (!entries.empty())
    video.asked = asked;
  return video;
}

ListVideos finished_list(const VideoDialog& dialog, const playlistdlg::PlaylistView& view,
                         const std::filesystem::path& folder) {
  const auto choices = playlistdlg::list_choices(dialog.helpers.ffmpeg.has_value());
  // The quality is an index into this list, which depends on whether ffmpeg is there. A position
  // past the end means the last choice.
  const playlistdlg::ListChoice& choice = choices[std::min(view.quality, choices.size() - 1)];
  ListVideos videos{request_for_address(dialog),
                    {},
                    choice.selector,
                    choice.container,
                    folder / naming::safe_file_name(view.title),
                    dialog.finish_choice != Finish::later};
  // Entries beyond the end of `chosen` count as not chosen.
  for (std::size_t i = 0; i < view.entries.size() && i < view.chosen.size(); ++i) {
    if (!view.chosen[i])
      continue;
    // A chosen entry whose address does not parse is left out without a message, so the result can
    // be shorter than the selection, or empty.
    if (auto address = url::Url::parse(view.entries[i].url))
      videos.entries.push_back({std::move(*address), view.entries[i].title});
  }
  return videos;
}

} // namespace tov::videodlg
