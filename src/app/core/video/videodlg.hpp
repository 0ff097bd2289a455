#pragma once
// The video window's state and the logic that is not drawing: the blank
// state and the state opened for a browser's request, which request (and so
// which cookies) goes with the address typed, what a looked-up video puts
// into the window (title, qualities, subtitles and the preselected one), the
// file name rule, the labels the application and the window share, and the
// task that installs yt-dlp or ffmpeg from it. What the window alone shows
// from the state is in dialogs/video/model.hpp.
//
// Threads: everything but install_helper_task runs on the UI thread, which
// owns the state; the install task runs on the application's runtime and
// meets the window only through its result slot.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/app/result_slot.hpp"
#include "app/core/app/workers.hpp"
#include "app/core/video/playlistdlg.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/download/engine_settings.hpp"
#include "ipc/envelope.hpp"
#include "tools/cookies.hpp"
#include "tools/formats.hpp"
#include "tools/tools_folder.hpp"
#include "tools/video_info.hpp"
#include "tools/video_worker.hpp"

namespace tov::videodlg {

// The `video_subs` preferences: wanted languages (codes, or the single word
// "all"), automatic captions wanted, subtitles put into the video.
struct SubtitlePrefs {
  std::vector<std::string> langs;
  bool automatic = false;
  bool embed = false;
};

// The helper programs as the window last read them; re-read once stale.
struct HelperState {
  bool read = false;
  std::optional<std::filesystem::path> tools;
  std::optional<tools::Installed> ytdlp;
  std::optional<tools::Installed> ffmpeg;
};

// What the last look-up used; a list listing starts with the same.
struct LookupContext {
  std::filesystem::path ytdlp;
  tools::BrowserContext context;
};

enum class InstallKind : std::uint8_t { ytdlp = 0, ffmpeg = 1, none = 2 };

// The install task's answer: the program now in effect, or the error's sentence.
using InstallOutcome = std::variant<tools::Installed, std::string>;

enum class Finish : std::uint8_t { later = 0, download_now = 1, none = 2 };

struct VideoDialog {
  ipc::Envelope request;
  std::optional<tools::video::VideoInfo> info;
  std::vector<tools::video::FormatChoice> choices;
  std::string address;
  std::string request_address;
  std::string folder;
  std::string file_name;
  std::string looked_up_address;
  std::vector<tools::video::SubtitleChoice> subtitle_entries;
  SubtitlePrefs subtitle_prefs;
  std::optional<LookupContext> lookup_context;
  std::optional<std::string> error_text;
  HelperState helpers;
  // The read of the helper state running on a worker, and whether its
  // answer must rebuild the choices of the video already looked up.
  std::optional<app::ResultSlot<HelperState>> helpers_slot;
  bool rebuild_after_read = false;
  InstallKind install_kind = InstallKind::none;
  std::optional<app::ResultSlot<InstallOutcome>> install_slot;
  std::shared_ptr<tools::video::LookUpSlot> lookup_slot;
  std::size_t choice_index = 0;
  // The quality list shows choice_index as its selected row once a row was
  // picked; `reveal_choice` asks it to scroll that row into view and
  // `new_choices` to start over at its top (the choices were replaced).
  bool choice_picked = false;
  bool reveal_choice = false;
  // The start of a label a show request picks a quality by, kept while the
  // choices wait to be built again for the helper programs found.
  std::optional<std::string> label_to_pick;
  bool new_choices = false;
  std::size_t subtitle_choice = 0;
  bool focus_given = false;
  bool auto_look_up = false;
  bool embed_subtitles = false;
  Finish confirm_answer = Finish::none;
  Finish finish_choice = Finish::none;
};

// The blank window for `folder`; the clipboard's text becomes the address
// when it is an http or https address.
VideoDialog blank_video_dialog(std::string folder, const std::optional<std::string>& clipboard);

// The window opened for a request that carries a video page address; it
// looks the page up by itself as soon as it can.
VideoDialog new_video_dialog(std::string folder, std::string_view address, ipc::Envelope request);

void set_string_list(VideoDialog& dialog, SubtitlePrefs prefs);

// The opening request while the typed address is still the one it came
// with; otherwise an empty request, so that the browser's cookies and
// headers only go to their own page.
ipc::Envelope request_for_address(const VideoDialog& dialog);
tools::BrowserContext browser_context(const ipc::Envelope& request);

// Installs a looked-up video: the browser's title for a direct file, the
// quality choices, the notice when there are none, the subtitles on offer
// and the one preselected from the preferences, then the file name.
void set_video_info(VideoDialog& dialog, tools::video::VideoInfo info, bool has_ffmpeg,
                    std::string_view language);

// The subtitle option the preferences ask for among `entries`: 0 none; 1 the
// uploader's all, when two or more are not automatic; the entries after.
std::size_t preselect_subtitle(const SubtitlePrefs& prefs,
                               const std::vector<tools::video::SubtitleChoice>& entries);

// "{safe title}.{container}" of the chosen quality; nothing without one.
void refresh_file_name(VideoDialog& dialog);

// A choice's label as the window shows it.
std::string format_label(std::string_view label);
// The display name of a browser whose cookies yt-dlp reads; "?" otherwise.
std::string cookie_source_label(std::string_view browser);
std::string keyring_message(std::string_view browser);

// ---- the window's rules (its body draws by them) ----

// Reads the tools folder and the installed yt-dlp and ffmpeg. The user's own
// programs are asked their versions (up to 20 s each): never on the UI thread.
HelperState read_helper_state();

// Starts the read of the helper state on a worker when it is stale and no
// read runs; `wake` asks for a frame once it is there. True when it started
// one.
bool request_helpers(VideoDialog& dialog, app::Workers& workers, std::function<void()> wake);
// Takes the read's answer into the window (and rebuilds the choices when an
// install or the Helpers window asked for it). True when one was taken.
bool take_helpers(VideoDialog& dialog, std::string_view language);
void mark_helpers_stale(VideoDialog& dialog);

// An http or https address typed, nothing running, yt-dlp installed.
bool look_up_possible(const VideoDialog& dialog);

// The address a look-up reads: the typed one trimmed, in the form the
// helper reads best (a player's address becomes its video page's).
std::string look_up_address(const VideoDialog& dialog);

// Starts the look-up of the typed address on a worker thread; false (and
// nothing changed) when it is not possible now. `settings` are those of the
// program's own requests with the engine context (for the size probe of a
// direct file); `wake` asks for a frame.
bool start_look_up(VideoDialog& dialog, std::shared_ptr<Runtime> runtime, download::EngineSettings settings,
                   std::function<void()> wake);

// Download Now and Later may be pressed (a single video).
bool download_possible(const VideoDialog& dialog);
// Their tooltip while they can't: the address changed since the look-up.
std::optional<std::string> download_tooltip(const VideoDialog& dialog);

// The two built-in samples, shown as looked up without yt-dlp.
void demo_with_subtitles(VideoDialog& dialog, bool has_ffmpeg, std::string_view language);
void demo_adaptive(VideoDialog& dialog, bool has_ffmpeg, std::string_view language);

// ---- the host ----

// The one sentence for a failed look-up: cookies that could not be read,
// signing in, DRM, no video; otherwise the error as it came.
std::string lookup_error_sentence(std::string_view error, const std::optional<LookupContext>& context);

// Takes the look-up's answer into the window: the video, a list (its
// count and title; the list view takes it from here), or the sentence of
// its error. True when an answer was taken.
struct ListFound {
  std::optional<std::uint64_t> count;
  std::string title;
  LookupContext context;
};
bool take_look_up(VideoDialog& dialog, std::string_view language, std::optional<ListFound>* list);
// Takes the install's answer: the helpers are marked stale; a failure
// becomes the error line; after an ffmpeg install the choices are rebuilt
// once the helpers have been read again.
bool take_install(VideoDialog& dialog);

// Picks the first quality whose label (or, for an audio one, the label after
// "audio only ") begins with `text`, any letter case; scrolls it into view.
void select_choice_by_label(VideoDialog& dialog, std::string_view text);

// One video to add, as the finished window describes it.
struct SingleVideo {
  std::optional<std::uint64_t> size;
  std::string selector;
  ipc::Envelope request;
  url::Url address;
  std::filesystem::path target;
  SubtitlePrefs subs;                 // what to fetch
  std::optional<SubtitlePrefs> asked; // the choice as made; none when the video has no subtitles
  bool start_now = true;
};
// None when the address no longer reads or nothing was looked up.
std::optional<SingleVideo> finished_video(const VideoDialog& dialog, const std::filesystem::path& folder);

// Several videos to add: the chosen entries of a list, listed so far.
struct ListVideo {
  url::Url address;
  std::string title;
};
struct ListVideos {
  ipc::Envelope request;
  std::vector<ListVideo> entries; // the chosen ones whose address reads, in list order
  std::string selector;
  std::string container;
  std::filesystem::path folder; // the window's folder joined with the list's safe title
  bool start_now = true;
};
// The quality is the list's choice (the table with ffmpeg when the window
// found ffmpeg), clamped to the last one.
ListVideos finished_list(const VideoDialog& dialog, const playlistdlg::PlaylistView& view,
                         const std::filesystem::path& folder);

// Installs yt-dlp or ffmpeg into the tools folder and stores the outcome in
// the slot, then wakes the UI. Never fails by itself.
Task<void> install_helper_task(download::EngineSettings settings, std::filesystem::path tools,
                               app::ResultSlot<InstallOutcome> slot, std::function<void()> wake,
                               InstallKind kind);

} // namespace tov::videodlg
