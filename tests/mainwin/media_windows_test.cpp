// The video, list, gallery and helper-program windows on a private X
// server, driven with clicks and keys as a user drives them: a page with a
// <video> on nginx at 127.0.0.1 looked up by Debian's yt-dlp, its format
// downloaded byte for byte; a page of two videos listed and added as one
// download each under free names; a picture gallery-dl can read added as a
// gallery into a folder the window offers to create; the Helpers window
// checking a program the user picks; Down and Enter in the open subtitles
// list are the list's, not the window's. Every window is pictured in the
// classic and the design-system looks, light and dark, and right to left;
// the pictures are kept as test output.
#include "mainwin/dialog_driver.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <imgui_internal.h>

#include "app/app_support.hpp"
#include "app/core/video/video_windows.hpp"
#include "app/dialogs/gallery/gallery.hpp"
#include "app/dialogs/helpers/helpers_window.hpp"
#include "app/dialogs/helpers/offer.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/dialogs/video/video.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/worker_support.hpp"
#include "base/text_case.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/naming.hpp"
#include "i18n/placeholder.hpp"
#include "support/env_guard.hpp"
#include "support/media_site.hpp"
#include "tools/helper_path.hpp"
#include "tools/tools_folder.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using dialogs::gallery::GalleryWindow;
using dialogs::gallery::k_gallery_name;
using dialogs::video::k_video_helpers_name;
using dialogs::video::k_video_name;
using dialogs::video::VideoWindow;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The audit's lines that no table of allowed cuts lets be.
std::string fit_faults(winui::CollectedAudit& audit) {
  std::string faults;
  for (const std::string& line : audit.take())
    if (line.find("\tallowed: ") == std::string::npos)
      faults += line;
  return faults;
}

class MediaWindows : public tov::test::DialogDriver {
protected:
  static void SetUpTestSuite() { site_ = tov::test::MediaSite::start().release(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    data_.emplace("TOV_DATA_DIR", (dir_.path() / "data").string());
    start({k_video_name, k_video_helpers_name, k_gallery_name, dialogs::k_helper_programs_name,
           dialogs::k_helpers_offer_name, dialogs::video::k_many_name, "create-folder-gallery-page",
           dialogs::gallery::k_gallery_helpers_name});
    app_->settings.helpers_asked = true; // no helpers offer of its own
    runtime_ = Runtime::create().value();
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
  }
  void TearDown() override {
    end_app();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    data_.reset();
    tov::test::DialogDriver::TearDown();
  }
  VideoWindow* video() { return windows_->dialog_states.find<VideoWindow>(k_video_name); }
  GalleryWindow* gallery() { return windows_->dialog_states.find<GalleryWindow>(k_gallery_name); }
  // A show name, carried out at the next frame as the program does.
  void show(std::string_view name, std::string_view window) {
    show_by_name(*app_, name);
    shown(window);
    // The video window's sample is built again once the helper programs are
    // known, which a worker reads: the tests look at it, and change it, after.
    if (window == k_video_name) {
      ASSERT_TRUE(steps_until([&] { return video() && video()->dialog.helpers.read; }));
    }
  }
  // Types `text` into the field under the body's point (x, y).
  void fill(std::string_view window, float x, float y, const std::string& text) {
    click(window, x, y);
    keys("ctrl+a");
    type(text);
  }
  static bool have_video_peers() { return site_ && tools::find_helper(tools::Helper::ytdlp); }

  static inline tov::test::MediaSite* site_ = nullptr;
  std::optional<tov::test::EnvGuard> data_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

// The points of the video window's body that the tests click.
constexpr float k_address_y = 38;
constexpr float k_look_up_x = 440;
constexpr float k_folder_y = 263;
constexpr float k_button_y = 368;
constexpr float k_download_now_x = 270;
constexpr float k_later_x = 370;

TEST_F(MediaWindows, AVideoPageListsItsFormatsAndTheChosenOneArrivesExact) {
  if (!have_video_peers())
    GTEST_SKIP() << "needs nginx, ffmpeg and yt-dlp (scripts/setup)";
  install(k_looks[0]);
  open(command::VideoPage{}, k_video_name);
  ASSERT_TRUE(video());
  ASSERT_TRUE(steps_until([&] { return video()->dialog.helpers.read; }));
  ASSERT_TRUE(video()->dialog.helpers.ytdlp) << "Debian's yt-dlp is found";
  fill(k_video_name, 200, k_address_y, site_->url("/page.html"));
  click(k_video_name, k_look_up_x, k_address_y);
  ASSERT_TRUE(video()->dialog.lookup_slot) << "Look up started the look-up";
  ASSERT_TRUE(steps_until([&] { return !video()->dialog.lookup_slot; }));
  const videodlg::VideoDialog& dialog = video()->dialog;
  ASSERT_TRUE(dialog.info) << dialog.error_text.value_or("");
  ASSERT_FALSE(dialog.choices.empty()) << "the formats are listed";
  keep(k_video_name, "video_looked_up_classic_light");

  // The first row of the quality list, then the folder typed.
  click(k_video_name, 150, 95 + 8);
  EXPECT_EQ(video()->rows.qualities.selected, std::optional<std::size_t>(0));
  EXPECT_EQ(video()->dialog.choice_index, 0u);
  const fs::path folder = dir_.path() / "videos";
  fs::create_directories(folder);
  fill(k_video_name, 300, k_folder_y, folder.string());
  const std::string file_name = video()->dialog.file_name;
  EXPECT_FALSE(file_name.empty());
  click(k_video_name, k_download_now_x, k_button_y);
  ASSERT_TRUE(state_closed(k_video_name)) << "Download Now finished the window";
  ASSERT_EQ(app_->items.size(), 1u);
  const std::uint64_t id = app_->items[0].id;
  ASSERT_TRUE(steps_until([&] { return !app_->find(id)->runtime.task; }));
  const model::Item& item = *app_->find(id);
  ASSERT_EQ(item.status, model::DownloadStatus::complete) << item.error.value_or("");
  EXPECT_EQ(item.dest, folder / file_name);
  EXPECT_EQ(bytes_of(item.dest), bytes_of(site_->root() / "clip.mp4")) << "the page's video, byte for byte";
}

TEST_F(MediaWindows, AListOfVideosAddsOneDownloadPerChosenEntryUnderFreeNames) {
  if (!have_video_peers())
    GTEST_SKIP() << "needs nginx, ffmpeg and yt-dlp (scripts/setup)";
  install(k_looks[2]);
  open(command::VideoPage{}, k_video_name);
  ASSERT_TRUE(steps_until([&] { return video()->dialog.helpers.read; }));
  fill(k_video_name, 200, k_address_y, site_->url("/list.html"));
  keys("Return"); // Enter in the address field looks it up
  ASSERT_TRUE(steps_until([&] { return video()->list.has_value(); }))
      << video()->dialog.error_text.value_or("");
  ASSERT_TRUE(steps_until([&] { return !video()->list->run; }));
  const playlistdlg::PlaylistView& list = *video()->list;
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.chosen_count, 2u);
  keep(k_video_name, "video_list_design_light");

  // A file of the first entry's name is there already: its download takes the next free name.
  const fs::path folder = dir_.path() / "lists";
  fill(k_video_name, 300, k_folder_y, folder.string());
  const fs::path list_folder = folder / naming::safe_file_name(list.title);
  fs::create_directories(list_folder);
  const std::string first_stem = naming::safe_file_name(list.entries[0].title);
  { std::ofstream(list_folder / (first_stem + ".mp4")) << "an older file"; }
  click(k_video_name, k_download_now_x, k_button_y);
  ASSERT_TRUE(state_closed(k_video_name));
  ASSERT_EQ(app_->items.size(), 2u) << "one download per chosen entry";
  std::set<fs::path> targets;
  for (const model::Item& item : app_->items) {
    EXPECT_EQ(item.dest.parent_path(), list_folder);
    targets.insert(item.dest);
    ASSERT_TRUE(item.video);
  }
  EXPECT_EQ(targets.size(), 2u) << "each under its own name";
  EXPECT_EQ(app_->items[0].dest, list_folder / (first_stem + " (1).mp4")) << "the taken name is passed over";
  EXPECT_EQ(bytes_of(list_folder / (first_stem + ".mp4")), "an older file") << "the older file is kept";
}

TEST_F(MediaWindows, TheGalleryWindowChecksThePageAndAddsTheGalleryIntoANewFolder) {
  if (!site_ || !tools::find_helper(tools::Helper::gallery_dl))
    GTEST_SKIP() << "needs nginx and gallery-dl (scripts/setup)";
  install(k_looks[0]);
  // A picture gallery-dl reads; an ftp address first, which it is never asked about.
  dialogs::gallery::open_gallery_window(windows_->dialog_states,
                                        first_gallery_window(*app_, "ftp://127.0.0.1/pictures"));
  shown(k_gallery_name);
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_FALSE(gallery()->dialog.probe_slot) << "an ftp address is not checked";
  fill(k_gallery_name, 200, 38, site_->url("/pic.png"));
  ASSERT_TRUE(steps_until([&] { return gallery()->dialog.checked.has_value(); }))
      << gallery()->dialog.error.value_or("");
  EXPECT_TRUE(gallery()->dialog.checked->second) << "gallery-dl can read it";
  step();
  // The check's answer is a text a screen reader follows.
  const auto labels = access_nodes(k_gallery_name, winui::AccessRole::label);
  EXPECT_TRUE(std::ranges::any_of(labels, [](const winui::AccessNode& n) {
    return n.value == "gallery-dl can download this gallery's files.";
  })) << "the check's answer reads out";
  const fs::path folder = dir_.path() / "new" / "pictures";
  fill(k_gallery_name, 250, 113, folder.string());
  fill(k_gallery_name, 120, 144, "12a3");
  EXPECT_EQ(gallery()->dialog.limit_text, "123") << "only digits are kept";
  step();
  // What the field shows while it is being edited: its editor's own copy.
  const ImGuiInputTextState& editor = window(k_gallery_name)->context()->InputTextState;
  std::string in_field;
  for (int i = 0; i < editor.CurLenW; ++i)
    in_field += static_cast<char>(editor.TextW[i]);
  EXPECT_EQ(in_field, "123") << "the letter never shows";
  keep(k_gallery_name, "gallery_ready_classic_light");

  click(k_gallery_name, 370, 192); // Later
  shown("create-folder-gallery-page");
  keep("create-folder-gallery-page", "gallery_create_folder_classic_light");
  EXPECT_TRUE(app_->items.empty()) << "nothing is added before the answer";
  keys("Return"); // Yes
  ASSERT_TRUE(state_closed(k_gallery_name));
  EXPECT_TRUE(fs::is_directory(folder));
  ASSERT_EQ(app_->items.size(), 1u);
  const model::Item& item = app_->items[0];
  EXPECT_EQ(item.url, site_->url("/pic.png"));
  EXPECT_EQ(item.dest.parent_path(), folder);
  ASSERT_TRUE(item.gallery);
  EXPECT_EQ(item.gallery->limit, std::optional<std::uint64_t>(123));
  EXPECT_FALSE(item.runtime.task) << "Later only queues it";
}

TEST_F(MediaWindows, TheHelpersWindowChecksAPickedProgramAndGoesBackToTheOwnCopy) {
  install(k_looks[0]);
  const fs::path tools = dir_.path() / "data" / "tools";
  fs::create_directories(tools);
  const fs::path not_a_helper = dir_.path() / "notes.txt";
  { std::ofstream(not_a_helper) << "just words\n"; }
  const fs::path ffmpeg = dir_.path() / "my-ffmpeg";
  { std::ofstream(ffmpeg) << "#!/bin/sh\necho 'ffmpeg version 7.1-full_build Copyright (c) the authors'\n"; }
  fs::permissions(ffmpeg, fs::perms::owner_all);
  const fs::path old_gallery = dir_.path() / "old-gallery-dl";
  { std::ofstream(old_gallery) << "#!/bin/sh\necho 1.19.2\n"; }
  fs::permissions(old_gallery, fs::perms::owner_all);

  show("helpers", dialogs::k_helper_programs_name);
  auto* state = windows_->dialog_states.find<dialogs::HelpersWindow>(dialogs::k_helper_programs_name);
  ASSERT_TRUE(state);
  // The rows' buttons: "Use another program..." left of "Use TOV's own copy".
  const auto pick_x = [](std::size_t row) { return std::pair{290.0F, 8 + 78.0F * float(row) + 56}; };
  const auto own_x = [](std::size_t row) { return std::pair{430.0F, 8 + 78.0F * float(row) + 56}; };

  struct Case {
    const char* what;
    std::size_t row;
    fs::path program;
    std::optional<std::string> error_part; // the sentence shown, or none when accepted
    std::optional<std::string> recorded;   // the version "programs.json" records
    const char* shot = nullptr;            // the picture of a refusal
  } cases[] = {
      {"a text file for yt-dlp", 0, not_a_helper, "isn't yt-dlp", std::nullopt,
       "helpers_refused_classic_light"},
      {"a gallery-dl too old", 2, old_gallery, "gallery-dl 1.19.2 is too old: TOV needs 1.20.0 or newer",
       std::nullopt, "helpers_too_old_classic_light"},
      {"an ffmpeg of the user's", 1, ffmpeg, std::nullopt, "7.1-full_build"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_->file_dialogs = std::make_shared<test::FakeDialogs>(c.program);
    const auto [x, y] = pick_x(c.row);
    click(dialogs::k_helper_programs_name, x, y);
    // Until the click's own check has answered: the one before it may still
    // stand in the window in the first frames after the click.
    (void)steps_until([&] {
      if (state->choice.checking || state->choice.check_slot)
        return false;
      return c.error_part
                 ? state->choice.error && state->choice.error->find(*c.error_part) != std::string::npos
                 : tools::installed_entry(tools, tools::k_helpers[c.row]).has_value();
    });
    ASSERT_FALSE(state->choice.checking || state->choice.check_slot) << "the check never answered";
    const std::optional<tools::Installed> own = tools::installed_entry(tools, tools::k_helpers[c.row]);
    if (c.error_part) {
      ASSERT_TRUE(state->choice.error);
      EXPECT_NE(state->choice.error->find(*c.error_part), std::string::npos) << *state->choice.error;
      EXPECT_FALSE(own) << "nothing is recorded";
      keep(dialogs::k_helper_programs_name, c.shot);
    } else {
      EXPECT_FALSE(state->choice.error) << *state->choice.error;
      ASSERT_TRUE(own);
      EXPECT_EQ(own->version, *c.recorded);
      EXPECT_EQ(own->exe, c.program);
      EXPECT_NE(state->status[c.row].find(c.program.string()), std::string::npos) << state->status[c.row];
    }
  }
  // Back to the program's own copy: the entry leaves "programs.json".
  const auto [x, y] = own_x(1);
  click(dialogs::k_helper_programs_name, x, y);
  EXPECT_FALSE(tools::installed_entry(tools, tools::Helper::ffmpeg));
  EXPECT_FALSE(state->own_copy[1]) << "nothing left to go back from";
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_helper_programs_name));
}

TEST_F(MediaWindows, ManyChosenEntriesAreAskedAboutFirst) {
  install(k_looks[0]);
  show("video-playlist", k_video_name);
  playlistdlg::PlaylistView& list = *video()->list;
  // A list of 501 chosen entries.
  for (std::uint64_t i = list.entries.size(); list.chosen_count < 501; ++i) {
    list.entries.push_back({std::nullopt, fmt::format("https://course.example/watch/{}", i + 1),
                            fmt::format("Lesson {}", i + 1), i + 1, false});
    list.chosen.push_back(true);
    ++list.chosen_count;
  }
  video()->dialog.folder = (dir_.path() / "many").string();
  fs::create_directories(dir_.path() / "many");
  click(k_video_name, k_later_x, k_button_y);
  shown(dialogs::video::k_many_name);
  keep(dialogs::video::k_many_name, "video_many_classic_light");
  EXPECT_TRUE(app_->items.empty());
  keys("Escape"); // No: the question goes, the window stays
  ASSERT_TRUE(closed(dialogs::video::k_many_name));
  EXPECT_TRUE(video());
  EXPECT_FALSE(video()->list->question);
  click(k_video_name, k_later_x, k_button_y);
  shown(dialogs::video::k_many_name);
  keys("Return"); // Yes
  ASSERT_TRUE(state_closed(k_video_name));
  EXPECT_EQ(app_->items.size(), 501u);
  EXPECT_TRUE(std::ranges::none_of(app_->items, [](const model::Item& item) {
    return item.runtime.task != nullptr;
  })) << "Later only queues them";
}

// What a screen reader reads of the quality list and of a list of videos,
// and the quality list driven by the keys and by typing a row's start.
// The subtitles drop-down opened by a click: Down goes to the choice after
// the current one and Enter chooses it; the window stays open with nothing
// added (Enter is not the window's Download Now), and Escape then closes it.
TEST_F(MediaWindows, EnterAndDownInTheOpenSubtitlesListAreTheListsOwn) {
  for (const Look& look : {k_looks[0], k_looks[2]}) {
    SCOPED_TRACE(look.name);
    install(look);
    show("video-subs", k_video_name);
    ASSERT_NE(video(), nullptr);
    ASSERT_EQ(video()->dialog.subtitle_choice, 0u);
    std::optional<winui::AccessNode> combo;
    for (const winui::AccessNode& n : access_nodes(k_video_name, winui::AccessRole::combobox))
      if (n.value == "None")
        combo = n;
    ASSERT_TRUE(combo) << "no drop-down shows None";
    int left = 0, top = 0;
    glfwGetWindowPos(window(k_video_name)->glfw(), &left, &top);
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1",
                              left + int((combo->rect.left + combo->rect.right) / 2),
                              top + int((combo->rect.top + combo->rect.bottom) / 2)));
    ASSERT_TRUE(steps_until([&] { return !viewport_->popups().empty(); })) << "the list did not open";
    xvfb_.xdotool("mousemove 1000 790"); // off the list: the keys alone choose
    keys("Down");
    keys("Return");
    for (int i = 0; i < 5; ++i)
      step();
    ASSERT_NE(video(), nullptr) << "Enter in the open list closed the window";
    EXPECT_TRUE(app_->items.empty()) << "Enter in the open list added the download";
    EXPECT_EQ(video()->dialog.subtitle_choice, 1u) << "Down did not go to the choice after the current one";
    keep(k_video_name, fmt::format("video_subtitles_list_chosen_{}", look.name));
    keys("Escape");
    ASSERT_TRUE(closed(k_video_name));
  }
}

TEST_F(MediaWindows, TheRowListsReadAsListsAndTheQualitiesAnswerKeysAndTyping) {
  install(k_looks[0]);
  show("video-subs", k_video_name);
  // Two more qualities than the sample has, one of unknown size.
  std::vector<tools::video::FormatChoice>& choices = video()->dialog.choices;
  choices.push_back({"360p webm", "s", "webm", 12345678});
  choices.push_back({"Audio only M4A", "ba", "m4a", std::nullopt});
  for (int i = 0; i < 3; ++i)
    step();
  const auto list = access_node(k_video_name, winui::AccessRole::listbox, "Quality");
  ASSERT_TRUE(list) << "the quality list is named";
  EXPECT_EQ(list->item_count, choices.size());
  const auto rows = access_nodes(k_video_name, winui::AccessRole::option, list->id);
  ASSERT_FALSE(rows.empty());
  for (const winui::AccessNode& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(row.index && *row.index < choices.size());
    const tools::video::FormatChoice& choice = choices[*row.index];
    const std::string size = choice.size ? dialogs::size_text(*choice.size) : "size unknown";
    EXPECT_EQ(row.label,
              std::string(i18n::strip_isolate(videodlg::format_label(choice.label))) + ", " + size);
    EXPECT_EQ(row.selected, false) << "nothing is chosen in the list yet";
  }

  // A click takes the first row; Down the next one, and the file name follows.
  click(k_video_name, 150, 95 + 8);
  ASSERT_EQ(video()->rows.qualities.selected, std::optional<std::size_t>(0));
  keys("Down");
  EXPECT_EQ(video()->dialog.choice_index, 1u);
  EXPECT_TRUE(video()->dialog.file_name.ends_with("." + choices[1].container)) << video()->dialog.file_name;
  // Typing the start of a later row's label, one no other label starts with, takes that row.
  std::optional<std::pair<std::size_t, std::string>> typed;
  for (std::size_t k = choices.size(); k-- > 2 && !typed;) {
    const std::string label = text::lower(choices[k].label);
    for (std::size_t n = 2; n <= label.size() && !typed; ++n) {
      const std::string prefix = label.substr(0, n);
      if (prefix.find_first_of("'\\\"") != std::string::npos)
        break;
      const auto starts = std::ranges::count_if(
          choices, [&](const auto& c) { return text::lower(c.label).starts_with(prefix); });
      if (starts == 1)
        typed.emplace(k, prefix);
    }
  }
  ASSERT_TRUE(typed) << "a row with a label of its own";
  type(typed->second);
  EXPECT_TRUE(steps_until([&] { return video()->dialog.choice_index == typed->first; })) << typed->second;
  EXPECT_EQ(video()->rows.qualities.selected, typed->first);
  const auto chosen = access_nodes(k_video_name, winui::AccessRole::option, list->id);
  EXPECT_TRUE(std::ranges::any_of(chosen, [&](const winui::AccessNode& n) {
    return n.index == typed->first && n.selected == true;
  })) << "the typed row reads as the selected one";
  keep(k_video_name, "video_quality_typed_classic_light");
  windows_->dialog_states.close(k_video_name);
  ASSERT_TRUE(closed(k_video_name));

  // A list of videos: its entries as items, each named by its title and duration.
  show("video-playlist", k_video_name);
  const playlistdlg::PlaylistView& view = *video()->list;
  const auto videos = access_node(k_video_name, winui::AccessRole::listbox, view.list_label);
  ASSERT_TRUE(videos);
  EXPECT_EQ(videos->item_count, view.entries.size());
  const auto entries = access_nodes(k_video_name, winui::AccessRole::option, videos->id);
  ASSERT_EQ(entries.size(), std::min<std::size_t>(view.entries.size(), 6)) << "the rows that fit";
  // The listing's status line is a text a screen reader follows.
  const auto labels = access_nodes(k_video_name, winui::AccessRole::label);
  EXPECT_TRUE(std::ranges::any_of(labels, [](const winui::AccessNode& n) {
    return n.value && n.value->find("Download managers, a course") != std::string::npos &&
           n.value->ends_with(": 6 videos");
  })) << "the list's status reads out";
  EXPECT_EQ(entries[0].label,
            view.entries[0].title + ", " + tools::playlist::format_duration(*view.entries[0].duration));
  // Space on the cursor row unticks it.
  const std::uint64_t chosen_before = view.chosen_count;
  click(k_video_name, 300, 95 + 8);
  ASSERT_EQ(video()->rows.entries.selected, std::optional<std::size_t>(0));
  keys("space");
  EXPECT_FALSE(video()->list->chosen[0]);
  EXPECT_EQ(video()->list->chosen_count, chosen_before - 1);
  keep(k_video_name, "video_playlist_unticked_classic_light");
}

// Every window in each look; the bodies once right to left.
// One look a case.
class MediaWindowsInLook : public MediaWindows,
                           public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, MediaWindowsInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(MediaWindowsInLook, EachWindow) {
  const Look& look = GetParam();
  install(look);
  const struct {
    const char* show;
    const char* file;
  } samples[] = {{"video-helpers", "video_offers_helpers"},
                 {"video-subs", "video_subtitles"},
                 {"video-adaptive", "video_adaptive"},
                 {"video-playlist", "video_playlist"}};
  for (const auto& sample : samples) {
    show(sample.show, k_video_name);
    keep(k_video_name, fmt::format("{}_{}", sample.file, look.name));
    windows_->dialog_states.close(k_video_name);
    ASSERT_TRUE(closed(k_video_name));
  }
  show("video-subs", k_video_name);
  click(k_video_name, 40, k_button_y); // Helpers...
  shown(k_video_helpers_name);
  keep(k_video_helpers_name, fmt::format("video_helpers_window_{}", look.name));
  keys("Escape");
  ASSERT_TRUE(closed(k_video_helpers_name));
  windows_->dialog_states.close(k_video_name);

  dialogs::gallery::open_gallery_window(windows_->dialog_states,
                                        first_gallery_window(*app_, "https://pictures.example/album/1"));
  shown(k_gallery_name);
  keep(k_gallery_name, fmt::format("gallery_{}", look.name));
  {
    // Without gallery-dl the window offers it: the offer shows whole beside
    // its button.
    winui::CollectedAudit audit;
    ASSERT_TRUE(steps_until([&] { return gallery()->dialog.looked_up; }));
    gallery()->dialog.installed.reset();
    keep(k_gallery_name, fmt::format("gallery_offer_{}", look.name));
    EXPECT_EQ(fit_faults(audit), "");
  }
  windows_->dialog_states.close(k_gallery_name);

  show("helpers", dialogs::k_helper_programs_name);
  keep(dialogs::k_helper_programs_name, fmt::format("helper_programs_{}", look.name));
  windows_->dialog_states.close(dialogs::k_helper_programs_name);

  ASSERT_TRUE(app_->window_requests.push(app::HelpersOfferWindow{dir_.path() / "data" / "tools"}));
  shown(dialogs::k_helpers_offer_name);
  keep(dialogs::k_helpers_offer_name, fmt::format("helpers_offer_{}", look.name));
  windows_->dialog_states.close(dialogs::k_helpers_offer_name);
  ASSERT_TRUE(closed(dialogs::k_helpers_offer_name));
}

TEST_F(MediaWindows, EachWindowRightToLeft) {
  theme::install_theme(*theme::builtin_theme("oressa"));
  theme::set_dark_mode(false);
  theme::apply_to_toolkit(*window_->context());
  videodlg::VideoDialog subs = first_video_window(*app_);
  std::optional<playlistdlg::PlaylistView> no_list;
  dialogs::video::VideoRows subs_rows;
  (void)show_video_sample(subs, no_list, ShowRequest{"video-subs", ""});
  keep_mirrored(
      500, [&] { (void)dialogs::video::video_dialog_ui(subs, no_list, subs_rows, {}, 500, 0, 0); },
      "video_rtl_design_light");
  videodlg::VideoDialog listed = first_video_window(*app_);
  std::optional<playlistdlg::PlaylistView> list;
  dialogs::video::VideoRows listed_rows;
  (void)show_video_sample(listed, list, ShowRequest{"video-playlist", ""});
  keep_mirrored(
      500, [&] { (void)dialogs::video::video_dialog_ui(listed, list, listed_rows, {}, 500, 0, 0); },
      "video_playlist_rtl_design_light");
  gallerydlg::GalleryDialog gallery_state = first_gallery_window(*app_, "https://pictures.example/album/1");
  gallery_state.looked_up = true;
  {
    winui::CollectedAudit audit;
    keep_mirrored(
        500, [&] { (void)dialogs::gallery::gallery_dialog_ui(gallery_state, false, 500, 0, 0); },
        "gallery_rtl_design_light");
    EXPECT_EQ(fit_faults(audit), "") << "the offer of gallery-dl shows whole";
  }
  const dialogs::HelpersWindow helpers_state = dialogs::helpers_window(helpers::new_helper_choice());
  keep_mirrored(
      500, [&] { (void)dialogs::helpers_window_ui(helpers_state, 500, 0, 0); },
      "helper_programs_rtl_design_light");
  const helpers::HelpersOffer offer{dir_.path() / "data" / "tools", std::nullopt};
  keep_mirrored(
      520, [&] { (void)dialogs::helpers_offer_ui(offer, false, false, 520, 0, 0); },
      "helpers_offer_rtl_design_light");
}

} // namespace
} // namespace tov::app
