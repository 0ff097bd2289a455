// The video window's logic without drawing: which request goes with the
// typed address, what a looked-up video puts into the window, the
// preselected subtitle, the file name and the labels it shows.

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/core/video/videodlg.hpp"
#include "app/dialogs/video/model.hpp"
#include "tools/cookies.hpp"

namespace tov::videodlg {
namespace {

using dialogs::video::embed_box;
using dialogs::video::EmbedBox;
using dialogs::video::helper_offer;
using dialogs::video::shows_flac_note;
using dialogs::video::status_line;
using dialogs::video::StatusKind;
using dialogs::video::subtitle_options;
using dialogs::video::subtitles_enabled;
using tools::video::SubtitleChoice;
using tools::video::SubtitleLanguage;
using tools::video::VideoFormat;
using tools::video::VideoInfo;

// The tests fill a VideoDialog by hand, run the window's free functions on it and check the fields
// and texts that come out. An address becomes a video through set_video_info or one of the demo
// samples, which fill the choices, subtitles and file name. The label and status functions then
// read those fields, and finished_video turns them into the result. Answers of background work are
// put into the dialog's slots by hand and collected with the take_ functions, so nothing has to be
// waited for. The cookie source is the one setting kept outside the dialog, so the test that
// changes it also clears it.
ipc::Envelope browser_request() {
  ipc::Envelope request;
  request.referer = "https://site.example/list";
  request.cookies = "sid=1";
  request.user_agent = "Browser/1";
  // The padding is deliberate: the title test expects "The real title", so the title must be
  // trimmed before it is shown.
  request.video_title = "  The real title  ";
  return request;
}

// The smallest video that still gives a choice: one format, no language and no subtitles. Tests
// add to it just what they are about.
VideoInfo one_format(std::string title) {
  VideoInfo info;
  info.title = std::move(title);
  VideoFormat f;
  f.format_id = "18";
  f.ext = "mp4";
  f.height = 360;
  info.formats.push_back(f);
  return info;
}

// Cookies, referrer and user agent belong to the page the browser sent. request_for_address gives
// them out while the typed address, trimmed, equals request_address, and otherwise gives a request
// without them, so they don't travel to another address.
TEST(VideoWindow, TheBrowsersRequestGoesOnlyWithItsOwnAddress) {
  const std::string page = "https://site.example/clips/holiday.mp4";
  struct Case {
    const char* name;
    std::string before, after; // around the address the window was opened with
    bool kept;
  };
  const Case cases[] = {
      {"as opened", "", "", true},
      {"spaces around it", "  ", " ", true},
      {"a character added", "", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoDialog dialog = new_video_dialog("/downloads/Video", page, browser_request());
    EXPECT_TRUE(dialog.auto_look_up);
    EXPECT_EQ(dialog.address, dialog.request_address);
    // Built from request_address and not from page, so a row differs from the address the dialog
    // stored by its before and after texts alone.
    dialog.address = c.before + dialog.request_address + c.after;
    ipc::Envelope request = request_for_address(dialog);
    EXPECT_EQ(request.cookies.has_value(), c.kept);
    tools::BrowserContext context = browser_context(request);
    // The referrer and user agent must share the fate of the cookies: "x" added to the address
    // drops all three, spaces around it drop none.
    EXPECT_EQ(context.referrer.has_value(), c.kept);
    EXPECT_EQ(context.user_agent.has_value(), c.kept);
  }
}

// The clipboard text is trimmed and then has to be one web address as a whole. Another scheme,
// plain words or two addresses with a space between them leave the field empty instead of being
// cut down to a part that fits.
TEST(VideoWindow, ABlankWindowTakesOnlyAWebAddressFromTheClipboard) {
  EXPECT_EQ(blank_video_dialog("/v", std::string("  https://a.example/v \n")).address, "https://a.example/v");
  EXPECT_EQ(blank_video_dialog("/v", std::string("ftp://a.example/v")).address, "");
  EXPECT_EQ(blank_video_dialog("/v", std::string("just words")).address, "");
  EXPECT_EQ(blank_video_dialog("/v", std::string("https://a.example/v https://b.example/w")).address, "");
  EXPECT_EQ(blank_video_dialog("/v", std::nullopt).address, "");
  // An empty clipboard affects the address alone; the folder is still set.
  EXPECT_EQ(blank_video_dialog("/v", std::nullopt).folder, "/v");
}

// For a direct file the looked-up title may be no more than the file's name. Here the last path
// segment, percent-decoded and without its last extension, gives "my holiday.part1". When the
// trimmed title equals that, the browser's title takes its place; a differing title such as "My
// Holiday" is kept.
TEST(VideoWindow, ADirectFilesTitleIsReplacedByTheBrowsersTitle) {
  const std::string page = "https://site.example/clips/my%20holiday.part1.mp4";
  struct Case {
    const char* name;
    std::string looked_up_title;
    std::string typed_after; // added to the address the window was opened with
    std::string shown;
  };
  const Case cases[] = {
      {"the file's stem", "my holiday.part1", "", "The real title"},
      {"the stem with spaces", " my holiday.part1 ", "", "The real title"},
      {"a title of its own", "My Holiday", "", "My Holiday"},
      {"another address typed", "my holiday.part1", "?t=1", "my holiday.part1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoDialog dialog = new_video_dialog("/v", page, browser_request());
    // The address has to be changed before set_video_info, which settles the title. With "?t=1"
    // added, the browser's request no longer belongs to the address, so its title isn't used even
    // though the stem matches.
    dialog.address = dialog.request_address + c.typed_after;
    set_video_info(dialog, one_format(c.looked_up_title), false, "en");
    ASSERT_TRUE(dialog.info);
    EXPECT_EQ(dialog.info->title, c.shown);
  }
}

TEST(VideoWindow, ALookedUpVideoFillsChoicesAndFileName) {
  VideoDialog dialog = blank_video_dialog("/v", std::nullopt);
  // Left over from an earlier attempt, to show that a successful look-up clears it.
  dialog.error_text = "old error";
  set_video_info(dialog, one_format("A: clip?"), false, "en");
  ASSERT_FALSE(dialog.choices.empty());
  EXPECT_FALSE(dialog.error_text);
  EXPECT_EQ(dialog.choice_index, 0u);
  // Characters unfit for a file name become underscores, so "A: clip?" gives "A_ clip_". The
  // extension is read from the selected choice, so the test doesn't depend on which container
  // comes first.
  EXPECT_EQ(dialog.file_name, "A_ clip_." + dialog.choices[0].container);

  dialog.file_name = "typed by the user";
  // An index equal to the size is one past the last row. refresh_file_name must neither read there
  // nor overwrite what the user typed.
  dialog.choice_index = dialog.choices.size(); // no valid choice: the name stays
  refresh_file_name(dialog);
  EXPECT_EQ(dialog.file_name, "typed by the user");

  VideoDialog empty = blank_video_dialog("/v", std::nullopt);
  // A look-up can succeed and still bring no formats. The choices then stay empty and the window
  // explains it with an error text.
  VideoInfo nothing;
  nothing.title = "no formats";
  set_video_info(empty, nothing, false, "en");
  EXPECT_TRUE(empty.choices.empty());
  EXPECT_EQ(empty.error_text, "No video this can download on that page");
}

// The result is a row of the subtitle list, not an index into the entries. Row 0 is "None". With
// two or more uploaded languages row 1 is "All the uploader's" and the entries start at 2; with
// fewer there is no such row and they start at 1.
TEST(VideoWindow, SubtitlePreselection) {
  // Two of these are uploaded, so the rows are en 2, pt 3, de-orig 4 and the automatic en 5.
  const std::vector<SubtitleChoice> two_uploaded = {{"en", "English", false},
                                                    {"pt", "Portuguese", false},
                                                    {"de-orig", "German", true},
                                                    {"en", "English", true}};
  // With one uploaded language, fr is row 1 and the automatic en is row 2. A wish for "all"
  // therefore lands on fr itself.
  const std::vector<SubtitleChoice> one_uploaded = {{"fr", "French", false}, {"en", "English", true}};
  const std::vector<SubtitleChoice> automatic_only = {{"en", "English", true}};
  struct Case {
    const char* name;
    // The first member holds the wished codes and the second says whether an automatic caption is
    // wanted. The code counts for more than the kind: a wish for an automatic "pt" still finds the
    // uploaded one in row 3.
    SubtitlePrefs prefs;
    const std::vector<SubtitleChoice>* entries;
    std::size_t expected;
  };
  // Where no code is equal, the part before the hyphen decides: "pt-BR" finds "pt", and "de" finds
  // "de-orig". A wish that matches nothing falls back to row 0.
  const Case cases[] = {
      {"no wish", {}, &two_uploaded, 0},
      {"all, two uploaded", {{"all"}, false, false}, &two_uploaded, 1},
      {"all, one uploaded", {{"all"}, false, false}, &one_uploaded, 1},
      {"all, none uploaded", {{"all"}, false, false}, &automatic_only, 0},
      {"exact code and kind", {{"en"}, true, false}, &two_uploaded, 5},
      {"exact code, other kind", {{"pt"}, true, false}, &two_uploaded, 3},
      {"by base language", {{"pt-BR"}, false, false}, &two_uploaded, 3},
      {"base language of an automatic one", {{"de"}, true, false}, &two_uploaded, 4},
      {"nothing matches", {{"ja"}, false, false}, &two_uploaded, 0},
      {"one uploaded: entries start at 1", {{"en"}, true, false}, &one_uploaded, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(preselect_subtitle(c.prefs, *c.entries), c.expected);
  }
}

// Checks which captions are listed and that the stored wish is found among them. Uploaded
// subtitles come first, then the automatic ones that are kept, in the order the video gave them.
TEST(VideoWindow, SubtitlesOnOfferAndTheWishStored) {
  VideoInfo info = one_format("x");
  info.language = "fr";
  info.subtitles = {{"en", "English"}};
  // "en-US" stays although its name equals that of the uploaded "en", because duplicates are
  // judged by code and not by name.
  info.automatic_captions = {
      {"de-orig", "German"}, {"es", "Spanish"}, {"en", "English"}, {"en-US", "English"}, {"fr", "French"}};
  VideoDialog dialog = blank_video_dialog("/v", std::nullopt);
  // Stores the wish: French, automatic, embedded. It must come before set_video_info, which picks
  // the row from it.
  set_string_list(dialog, {{"fr"}, true, true});
  EXPECT_TRUE(dialog.embed_subtitles);
  set_video_info(dialog, info, true, "fr");
  // The star is added by this test alone, so that one list of strings shows both the code and the
  // kind.
  std::vector<std::string> codes;
  for (const auto& e : dialog.subtitle_entries)
    codes.push_back(e.code + (e.automatic ? "*" : ""));
  // Spanish only with a Spanish video or interface; the automatic English
  // with the uploader's code is left out.
  EXPECT_EQ(codes, (std::vector<std::string>{"en", "de-orig*", "en-US*", "fr*"}));
  // One uploaded language means no "all" row, so the entries start at 1: en 1, de-orig 2, en-US 3
  // and the wished fr 4.
  EXPECT_EQ(dialog.subtitle_choice, 4u);
}

TEST(VideoWindow, LabelsAndTexts) {
  EXPECT_EQ(format_label("Audio only original m4a"), "Audio only, original m4a");
  EXPECT_EQ(format_label("Audio only mp3 "), "Audio only mp3");
  // U+2066 and U+2069 isolate the label as left-to-right text, so its digits and letters keep
  // their order within a right-to-left interface.
  EXPECT_EQ(format_label("1080p mp4"), "\u20661080p mp4\u2069");
  EXPECT_EQ(cookie_source_label("chrome"), "Chrome");
  EXPECT_EQ(cookie_source_label("whale"), "Whale");
  // The function takes the lower-case setting value, not a display name, so a capitalised "Chrome"
  // isn't recognised and gives "?".
  EXPECT_EQ(cookie_source_label("Chrome"), "?");
  EXPECT_EQ(keyring_message("Firefox"), "yt-dlp couldn't get the key to Firefox's cookies from the system's "
                                        "keyring. Unlock the keyring and look the page up again.");
}

// Stands for an installed helper; the version and the path are made up.
tools::Installed program(const char* name) {
  return tools::Installed{std::string("1.0"), std::filesystem::path("/opt/") / name};
}

// A window that has looked a video up, with the helpers as given.
VideoDialog looked_up(bool ffmpeg) {
  VideoDialog dialog = blank_video_dialog("/v", std::nullopt);
  // Marks the helpers as known. Without it, a missing ffmpeg could not be told from one that
  // hasn't been checked for yet.
  dialog.helpers.read = true;
  dialog.helpers.ytdlp = program("yt-dlp");
  if (ffmpeg)
    dialog.helpers.ffmpeg = program("ffmpeg");
  // The flag that set the ffmpeg helper also decides how the sample's choices are built, so the
  // two agree. Callers that change the helpers afterwards don't get new choices from that alone.
  demo_with_subtitles(dialog, ffmpeg, "en");
  return dialog;
}

// A look-up needs a web address, yt-dlp and no running install. A download needs more: a video
// looked up for the very address now in the field, and a file name.
TEST(VideoWindow, WhenLookUpAndDownloadMayBePressed) {
  struct Case {
    const char* name;
    std::string address;
    bool ytdlp;
    bool installing;
    bool possible;
  };
  const Case cases[] = {
      {"https with spaces", "  https://a.example/v  ", true, false, true},
      {"capital scheme", "HTTPS://a.example/v", true, false, true},
      {"ftp", "ftp://a.example/v", true, false, false},
      {"no address", "words", true, false, false},
      {"no yt-dlp", "https://a.example/v", false, false, false},
      {"an install runs", "https://a.example/v", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoDialog dialog = blank_video_dialog("/v", std::nullopt);
    dialog.helpers.read = true;
    if (c.ytdlp)
      dialog.helpers.ytdlp = program("yt-dlp");
    dialog.address = c.address;
    // The install is of ffmpeg, not of yt-dlp: an install of either kind blocks the look-up.
    if (c.installing)
      dialog.install_kind = InstallKind::ffmpeg;
    EXPECT_EQ(look_up_possible(dialog), c.possible);
  }

  VideoDialog dialog = looked_up(true);
  EXPECT_TRUE(download_possible(dialog));
  // A possible download has no tooltip; the text is there to explain a disabled button.
  EXPECT_FALSE(download_tooltip(dialog));
  // The old choices are still in the window but belong to the former address, so the download is
  // held back until the new one is looked up.
  dialog.address += "/other";
  EXPECT_FALSE(download_possible(dialog));
  EXPECT_EQ(download_tooltip(dialog), "Look up the new address first");
  // Nothing was looked up again here. The trimmed address is compared with looked_up_address, so
  // typing the old one back is enough.
  dialog.address = "  " + dialog.looked_up_address + " ";
  EXPECT_TRUE(download_possible(dialog)) << "the looked-up address typed back";
  // A name of spaces counts as empty, because it is trimmed before the check.
  dialog.file_name = "  ";
  EXPECT_FALSE(download_possible(dialog)) << "an empty file name";
}

// One status line serves several purposes, and these cases fix which one wins: a running install,
// then an offer of a missing helper, then the video's title.
TEST(VideoWindow, TheSamplesAndTheStatusLine) {
  VideoDialog subs = looked_up(false);
  ASSERT_TRUE(subs.info);
  // A sample must not start a look-up by itself, and its address has to equal the looked-up one or
  // the download would be refused.
  EXPECT_FALSE(subs.auto_look_up);
  EXPECT_EQ(subs.address, subs.looked_up_address);
  // Its only format with picture and sound (360) is lower than its tallest
  // picture (1080): without ffmpeg the offer stands in for the title.
  EXPECT_EQ(status_line(subs, false).kind, StatusKind::ffmpeg_offer);
  std::vector<std::string> options = subtitle_options(subs);
  // Seven rows are "None", "All the uploader's" and five languages. Two of those are automatic,
  // which leaves three uploaded, enough for the "all" row to appear.
  ASSERT_EQ(options.size(), 7u);
  EXPECT_EQ(options[0], "None");
  EXPECT_EQ(options[1], "All the uploader's");
  EXPECT_EQ(std::count_if(options.begin(), options.end(),
                          [](const std::string& o) { return o.ends_with(", automatic"); }),
            2);

  VideoDialog with_ffmpeg = looked_up(true);
  EXPECT_EQ(status_line(with_ffmpeg, false).kind, StatusKind::title);
  EXPECT_EQ(status_line(with_ffmpeg, false).text,
            "A conference talk about download managers, recorded in Lisbon");

  VideoDialog adaptive = blank_video_dialog("/v", std::nullopt);
  // yt-dlp is the third member and ffmpeg the fourth, so this window has the first without the
  // second.
  adaptive.helpers = {true, std::nullopt, program("yt-dlp"), std::nullopt};
  demo_adaptive(adaptive, false, "en");
  EXPECT_EQ(status_line(adaptive, false).kind, StatusKind::ffmpeg_offer);
  EXPECT_EQ(status_line(adaptive, false).text,
            "The best qualities, MP3, Opus and FLAC need ffmpeg (about 80 MB).");
  // Without yt-dlp as well, the line offers what its button installs.
  VideoDialog bare = blank_video_dialog("/v", std::nullopt);
  bare.helpers.read = true;
  demo_adaptive(bare, false, "en");
  EXPECT_EQ(status_line(bare, false).kind, StatusKind::ffmpeg_offer);
  EXPECT_EQ(status_line(bare, false).text,
            "Video lookups use yt-dlp (about 23 MB, checked against its signature).");
  // The status kind is ffmpeg_offer, yet the offer itself names yt-dlp, which comes first when
  // both are missing. The button follows helper_offer, not the status kind.
  EXPECT_EQ(helper_offer(bare)->kind, InstallKind::ytdlp);
  // A video without subtitles gets a single row that says so, and the list is disabled.
  EXPECT_EQ(subtitle_options(adaptive), std::vector<std::string>{"None on this page"});
  EXPECT_FALSE(subtitles_enabled(adaptive));

  VideoDialog busy = looked_up(true);
  // A video is loaded and both helpers are there, but a running install still takes the line from
  // the title.
  busy.install_kind = InstallKind::ytdlp;
  EXPECT_EQ(status_line(busy, false).text, "Downloading and verifying yt-dlp...");
  EXPECT_TRUE(status_line(busy, false).spinner);

  VideoDialog empty = blank_video_dialog("/v", std::nullopt);
  empty.helpers.read = true;
  EXPECT_EQ(helper_offer(empty)->kind, InstallKind::ytdlp);
  empty.helpers.ytdlp = program("yt-dlp");
  // With yt-dlp in place the offer moves on to ffmpeg. No video is shown yet, so the status is the
  // plain offer and not ffmpeg_offer.
  EXPECT_EQ(helper_offer(empty)->kind, InstallKind::ffmpeg);
  EXPECT_EQ(status_line(empty, false).kind, StatusKind::offer);
}

// The helpers are read on a worker: a video shown before their answer came
// was built as if ffmpeg were missing, and is built again for what is there.
TEST(VideoWindow, AVideoShownBeforeTheHelpersAreReadIsBuiltForThem) {
  // Compares whole labels, so "1080p MP4" isn't found through a longer label that contains it.
  const auto has_label = [](const VideoDialog& d, std::string_view label) {
    return std::ranges::any_of(d.choices, [&](const auto& c) { return c.label == label; });
  };
  VideoDialog dialog = blank_video_dialog("/v", std::nullopt);
  demo_adaptive(dialog, false, "en");
  ASSERT_FALSE(has_label(dialog, "1080p MP4")) << "without ffmpeg only whole formats count";
  dialog.choice_index = 0;
  // This flag tells a pick by the user from a default. The label is remembered as well, because
  // the rebuilt list may hold the same track in another row.
  dialog.choice_picked = true; // the user picked the audio track
  const std::string picked = dialog.choices[0].label;

  app::ResultSlot<HelperState> read;
  // The answer is stored before the dialog gets the slot, so the first take_helpers finds it
  // ready.
  read.store(HelperState{true, std::filesystem::path("/t"), program("yt-dlp"), program("ffmpeg")});
  dialog.helpers_slot = read;
  ASSERT_TRUE(take_helpers(dialog, "en"));
  EXPECT_TRUE(has_label(dialog, "1080p MP4")) << "the choices that need ffmpeg are there";
  EXPECT_EQ(dialog.choices[dialog.choice_index].label, picked) << "the picked row stays picked";
  // The file name has to follow the choice kept through the rebuild, here an audio track.
  EXPECT_TRUE(dialog.file_name.ends_with(".m4a")) << dialog.file_name;
  EXPECT_EQ(status_line(dialog, false).kind, StatusKind::title);

  // A second read that finds the same programs leaves the choices alone.
  dialog.choice_index = 1;
  app::ResultSlot<HelperState> again;
  again.store(HelperState{true, std::filesystem::path("/t"), program("yt-dlp"), program("ffmpeg")});
  dialog.helpers_slot = again;
  ASSERT_TRUE(take_helpers(dialog, "en"));
  EXPECT_EQ(dialog.choice_index, 1u);
}

// The box can be used only with ffmpeg and a container that can hold subtitles; otherwise its
// tooltip gives the reason. The FLAC note depends on the selected choice and gives way to an
// error.
TEST(VideoWindow, TheEmbedBoxAndTheFlacNote) {
  struct Case {
    const char* name;
    bool ffmpeg;
    std::string container, selector;
    bool enabled;
    std::optional<std::string> tooltip;
  };
  const Case cases[] = {
      {"mp4 with ffmpeg", true, "mp4", "18", true, std::nullopt},
      {"no ffmpeg", false, "mp4", "18", false, "This needs ffmpeg"},
      {"webm", true, "webm", "43", false, "Only MP4 and MKV videos can hold subtitles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoDialog dialog = looked_up(c.ffmpeg);
    dialog.choices = {{"a choice", c.selector, c.container, std::nullopt}};
    dialog.choice_index = 0;
    // The sample has several uploaded languages, so row 2 is the first single language. Row 0
    // would mean no subtitles to embed.
    dialog.subtitle_choice = 2;
    dialog.embed_subtitles = true;
    EmbedBox box = embed_box(dialog);
    EXPECT_EQ(box.enabled, c.enabled);
    // The wish in embed_subtitles is true in each row, but a disabled box is shown without its
    // tick. The wish itself is kept apart from what is drawn.
    EXPECT_EQ(box.ticked, c.enabled);
    EXPECT_EQ(box.tooltip, c.tooltip);
  }
  VideoDialog dialog = looked_up(true);
  dialog.choices = {{"FLAC", "flac:", "flac", std::nullopt}, {"MP3", "mp3:", "mp3", std::nullopt}};
  dialog.choice_index = 0;
  EXPECT_TRUE(shows_flac_note(dialog));
  EXPECT_FALSE(subtitles_enabled(dialog)) << "an audio choice takes no subtitles";
  dialog.error_text = "failed";
  EXPECT_FALSE(shows_flac_note(dialog)) << "an error line hides the note";
  dialog.error_text.reset();
  dialog.choice_index = 1;
  EXPECT_FALSE(shows_flac_note(dialog));
}

// The sentence depends on three things: the error text, the browser chosen for cookies, and
// whether the look-up already carried the page's own cookies.
TEST(VideoWindowHost, LookUpErrorsBecomeOneSentence) {
  LookupContext page_cookies{"/opt/yt-dlp", {}};
  // With a cookie header present, the browser's cookie store isn't what the look-up relied on.
  // Advice to close Chrome would not help, so that row expects the raw error back.
  page_cookies.context.cookie_header = "sid=1";
  struct Case {
    const char* name;
    std::string browser; // the cookie setting
    // Empty means the look-up had no cookies from the page. For sign-in errors this decides
    // between advice to pass the sign-in on and advice to sign in again.
    std::optional<LookupContext> context;
    std::string error;
    std::string sentence;
  };
  const Case cases[] = {
      {"chrome open", "chrome", std::nullopt, "ERROR: Could not copy Chrome cookie database",
       "yt-dlp can't read Chrome's cookies while Chrome is open. Close Chrome and look the page up again, or "
       "choose Firefox in Options → Sites Logins."},
      {"the page's own cookies", "chrome", page_cookies, "ERROR: Could not copy Chrome cookie database",
       "ERROR: Could not copy Chrome cookie database"},
      {"keyring", "firefox", std::nullopt, "failed to unlock the keyring",
       "yt-dlp couldn't get the key to Firefox's cookies from the system's keyring. Unlock the keyring and "
       "look "
       "the page up again."},
      {"other cookie trouble", "edge", std::nullopt, "failed to load cookies: odd",
       "yt-dlp couldn't read Edge's cookies: failed to load cookies: odd"},
      {"private video, no cookies", "", std::nullopt,
       "ERROR: Private video. Sign in if you've been granted access",
       "This video needs you to be signed in. Use the Download video button over it in your browser, which "
       "passes your sign-in on, or choose your browser in Options → Sites Logins → Cookies for video sites."},
      {"sign in with page cookies", "", page_cookies, "login required",
       "The site wants you signed in, even with your browser's cookies for this page. Sign in to it in your "
       "browser, then try again."},
      {"drm", "", std::nullopt, "This video is DRM protected",
       "This video is protected (DRM): no tool can save it."},
      {"unsupported", "", std::nullopt, "ERROR: Unsupported URL: https://x",
       "No video found on this page. Play the video, then use the Download video button over it."},
      {"anything else", "", std::nullopt, "HTTP Error 500", "HTTP Error 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting lives outside the dialog and lookup_error_sentence reads it itself, so it is set
    // anew for each row.
    tools::set_cookie_source(c.browser, "");
    EXPECT_EQ(lookup_error_sentence(c.error, c.context), c.sentence);
  }
  // Cleared so that tests run later in the same process don't inherit the last row's browser.
  tools::set_cookie_source("", "");
}

// A take function returns false while its slot is empty. Once an answer is there it returns true,
// moves the answer into the dialog and tidies up the slot or state behind it.
TEST(VideoWindowHost, AnswersOfTheLookUpAndTheInstall) {
  VideoDialog dialog = looked_up(true);
  dialog.lookup_slot = std::make_shared<tools::video::LookUpSlot>();
  EXPECT_FALSE(take_look_up(dialog, "en", nullptr)) << "no answer yet";
  dialog.lookup_slot->answer = tools::proc::RunError::failed("yt-dlp", "ERROR: Unsupported URL: x");
  EXPECT_TRUE(take_look_up(dialog, "en", nullptr));
  // The slot is dropped with its answer, so the same answer can't be handled twice.
  EXPECT_FALSE(dialog.lookup_slot);
  EXPECT_EQ(dialog.error_text,
            "No video found on this page. Play the video, then use the Download video button over it.");

  dialog.lookup_slot = std::make_shared<tools::video::LookUpSlot>();
  dialog.lookup_context = LookupContext{"/opt/yt-dlp", {}};
  dialog.lookup_slot->answer = tools::video::VideoList{12, "A list"};
  // A page with several videos doesn't fill the dialog; it comes back through this pointer with
  // its count. Callers that pass null above get an error or no answer, not a list.
  std::optional<ListFound> list;
  EXPECT_TRUE(take_look_up(dialog, "en", &list));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->count, 12u);
  EXPECT_FALSE(dialog.lookup_context) << "the list takes the look-up's context";

  dialog.install_kind = InstallKind::ffmpeg;
  dialog.install_slot.emplace();
  EXPECT_FALSE(take_install(dialog));
  // A text in the install slot is the reason for a failure. The program's name in the message
  // comes from install_kind, which is reset to none in the same call.
  dialog.install_slot->store(std::string("the downloaded program doesn't match its signed checksum"));
  EXPECT_TRUE(take_install(dialog));
  EXPECT_EQ(dialog.install_kind, InstallKind::none);
  EXPECT_FALSE(dialog.helpers.read) << "the helpers are read again";
  EXPECT_EQ(dialog.error_text,
            "ffmpeg could not be installed: the downloaded program doesn't match its signed checksum");
}

// The text may be any part of a label and case doesn't matter. The first match is selected as if
// the user had picked it, and the file name follows; without a match the selection stays.
TEST(VideoWindowHost, SelectsAChoiceByItsLabel) {
  VideoDialog dialog = looked_up(true);
  dialog.choices.clear();
  // Labels run from 100p to 111p in rows 0 to 11, so "110" is row 10 and the audio row added next
  // is 12.
  for (int i = 0; i < 12; ++i)
    dialog.choices.push_back({fmt::format("{}p mp4", 100 + i), "s", "mp4", std::nullopt});
  dialog.choices.push_back({"Audio only M4A", "ba", "m4a", std::nullopt});
  select_choice_by_label(dialog, "110");
  EXPECT_EQ(dialog.choice_index, 10u);
  EXPECT_TRUE(dialog.choice_picked);
  EXPECT_TRUE(dialog.reveal_choice) << "the list is asked to scroll to the row";
  select_choice_by_label(dialog, "m4a");
  EXPECT_EQ(dialog.choice_index, 12u);
  EXPECT_TRUE(dialog.file_name.ends_with(".m4a")) << dialog.file_name;
  select_choice_by_label(dialog, "nothing like it");
  EXPECT_EQ(dialog.choice_index, 12u);
}

// Checks how the rows and ticks of the window become the final video. The subtitle row is
// translated back by the same numbering as in the preselection: with two uploaded languages row 1
// means "all", with one it is that language.
TEST(VideoWindowHost, TheFinishedWindowsVideo) {
  const std::vector<SubtitleChoice> two = {{"de", "German", false}, {"pt", "Portuguese", false}};
  const std::vector<SubtitleChoice> one = {{"de", "German", false}, {"en", "English", true}};
  struct Case {
    const char* name;
    std::vector<SubtitleChoice> entries;
    std::size_t subtitle_choice;
    std::string container, selector;
    std::vector<std::string> langs;
    bool automatic, embed;
  };
  // The wish to embed is true throughout, but webm and audio turn it off. Audio also drops the
  // language, while webm keeps it as subtitles beside the video. A row beyond the list gives no
  // languages and leaves the embedding as it was.
  const Case cases[] = {
      {"all of two", two, 1, "mp4", "18", {"all"}, false, true},
      {"the one real language", one, 1, "mp4", "18", {"de"}, false, true},
      {"an automatic caption", one, 2, "mp4", "18", {"en"}, true, true},
      {"webm is not embedded", two, 2, "webm", "43", {"de"}, false, false},
      {"audio takes none", two, 2, "m4a", "ba", {}, false, false},
      {"beyond the list", one, 9, "mp4", "18", {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoDialog dialog = looked_up(true);
    dialog.choices = {{"label", c.selector, c.container, 1234}};
    // There is one choice, so index 5 becomes 0 instead of reading past the end.
    dialog.choice_index = 5; // clamped to the last choice
    dialog.subtitle_entries = c.entries;
    dialog.subtitle_choice = c.subtitle_choice;
    dialog.embed_subtitles = true;
    dialog.file_name = " my: talk.mp4 ";
    dialog.finish_choice = Finish::later;
    auto video = finished_video(dialog, "/downloads");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->selector, c.selector);
    EXPECT_EQ(video->size, 1234u);
    // The name is trimmed, its colon replaced and its ".mp4" kept, even in the rows whose
    // container is webm or m4a.
    EXPECT_EQ(video->target, std::filesystem::path("/downloads/my_ talk.mp4"));
    EXPECT_EQ(video->subs.langs, c.langs);
    EXPECT_EQ(video->subs.automatic, c.automatic);
    EXPECT_EQ(video->subs.embed, c.embed);
    EXPECT_TRUE(video->asked);
    EXPECT_FALSE(video->start_now);
  }
  VideoDialog dialog = looked_up(true);
  // Without a valid address there is no result at all, although the choices and the name are still
  // filled in.
  dialog.address = "not an address";
  EXPECT_FALSE(finished_video(dialog, "/downloads"));
}

} // namespace
} // namespace tov::videodlg
