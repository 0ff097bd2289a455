#pragma once
// The once-per-data-folder offer to install the two helpers video downloads
// need (yt-dlp, ffmpeg): the rule that opens it, the status the install
// task shares with the window, the texts the window shows, and the task that
// installs what is missing one helper after the other. The window's drawing
// is the window's own.
//
// Threads: the offer and the texts on the UI thread; install_helpers on the
// application's runtime. They share the counters (atomics) and the status
// (under its mutex, held for short copies only).

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"
#include "tools/fetch.hpp"
#include "tools/install_error.hpp"
#include "tools/tools_folder.hpp"

namespace tov::helpers {

// Bytes of the helper being downloaded: `downloaded` of `size`.
using InstallCounters = tools::DownloadProgress;

struct CurrentInstall {
  std::string name;
  std::uint64_t n = 0; // 1-based
  std::uint64_t total = 0;
};

struct InstallStatus {
  std::vector<std::pair<std::string, std::string>> done;    // name, version
  std::optional<std::pair<std::string, std::string>> error; // name, sentence
  std::optional<CurrentInstall> current;
  bool finished = false;
};

struct SharedStatus {
  std::mutex mutex;
  InstallStatus status;
};

struct Job {
  std::shared_ptr<InstallCounters> counters;
  std::shared_ptr<SharedStatus> status;
};

// The offer window's state; present exactly while the window is open.
struct HelpersOffer {
  std::optional<std::filesystem::path> tools;
  std::optional<Job> job;
};

// What the opening rule reads of the settings and may set.
struct OfferSettings {
  bool language_asked = false;
  bool helpers_asked = false;
};

// The opening rule, once per frame: once the language was asked and its
// window is closed, the offer is made once (helpers_asked set, `changed`
// raised), and only when a tools folder exists and yt-dlp or ffmpeg is
// missing. A new offer replaces `offer`.
void open_offer_if_due(bool language_window_open, OfferSettings& settings, bool& changed,
                       const std::optional<std::filesystem::path>& tools, std::optional<HelpersOffer>& offer);
// The rule's first half, for a caller that looks at the tools folder off
// its own thread: true when the helpers must now be looked for (the offer
// opens when one is missing); helpers_asked is set and `changed` raised
// whenever the rule ran, with or without a tools folder.
bool offer_due(bool language_window_open, OfferSettings& settings, bool& changed,
               const std::optional<std::filesystem::path>& tools);
// Whether yt-dlp or ffmpeg has no copy in effect (may run the system's
// programs for their versions: never on the UI thread).
bool helper_missing(const std::filesystem::path& tools);

// "yt-dlp" then "ffmpeg", each only when no copy is in effect.
std::vector<std::string> missing_helpers(const std::filesystem::path& tools);

// The status line and the meter's fraction of a running or ended job.
struct StatusView {
  std::string text;
  double fraction = 0;
};
StatusView status_view(const InstallStatus& status, const InstallCounters& counters);

// The note under the status: what happens next.
std::string note_text(bool job_exists, bool running, bool failed);

// The window's height: 382 before a job, 418 with one, plus the banner's
// growth and 32 for a drawn title bar.
int window_height(bool job_exists, int banner_growth, bool custom_title_bar);

// The user-facing sentence of a failed install (the application's own);
// empty: the error's English message.
using Sentence = std::function<std::string(const tools::InstallError&)>;

// Installs the helpers in order, stopping at the first failure; the status
// tells each step and ends finished; `wake` asks the UI for a frame at the
// end. Failures are logged to "tolvane::helpers" with the error's own text
// and kept in the status as `sentence` gives them.
Task<void> install_helpers(std::filesystem::path tools, std::vector<std::string> names,
                           std::shared_ptr<InstallCounters> counters, std::shared_ptr<SharedStatus> status,
                           std::function<void()> wake, download::EngineSettings settings,
                           Sentence sentence = {});

// "Yes, download them" and "Try again": a new job for what is missing now,
// its task detached on the runtime. What is missing is found by the task
// (the system's programs may be asked their versions, which takes time),
// never on the caller's thread. Without a tools folder nothing happens.
void start_job(HelpersOffer& offer, Runtime& runtime, std::function<void()> wake,
               download::EngineSettings settings, Sentence sentence = {});

} // namespace tov::helpers

namespace tov::tools {

// Where the gallery window's install puts its one answer.
struct InstallSlot {
  std::mutex mutex;
  std::optional<std::expected<Installed, InstallError>> answer;
};

// The gallery window's install of gallery-dl: installs (or finds the copy in
// effect), stores the answer in the slot, wakes the UI.
Task<void> install_gallery_dl_task(std::filesystem::path tools, download::EngineSettings settings,
                                   std::shared_ptr<InstallSlot> slot, std::function<void()> wake);

} // namespace tov::tools
