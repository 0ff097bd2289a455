/*
 * Runs listed videos and galleries through helper programs and shows each run as an ordinary
 * download task. start_tool_item copies what a start needs on the owner's thread, passes it to a
 * worker and gives the item its task at once. Worker and task meet only in a shared Launch: the
 * worker leaves a run or a failure there, and poll turns what it finds into a job snapshot. A stop
 * that comes before the run is left there as a flag, which the worker reads when it hands the run
 * in.
 */
#include "app/core/video/video_items.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/progress.hpp"
#include "app/model/datetext.hpp"
#include "app/model/task.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/envelope.hpp"
#include "tools/gallery.hpp"
#include "tools/helper_path.hpp"
#include "tools/run_results.hpp"
#include "tools/video_run.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

using Run = std::variant<tools::video::VideoRun, tools::gallery::GalleryRun>;

// What the start on the worker hands to the task, and the stop the task
// hands back while the start is under way.
struct Launch {
  // Guards the flag, the run, the failure and the start line. `started_at` is set when the Launch
  // is made and only read afterwards, so it needs no lock.
  std::mutex mutex;
  bool stopped = false;
  std::optional<Run> run;
  std::optional<std::string> failure; // the helper could not be had or started
  std::string start_line;             // logged once the helper runs
  std::chrono::system_clock::time_point started_at = std::chrono::system_clock::now();
};

// Works for both kinds because each run type has progress() and stop(); a new kind added to Run
// needs them too.
tools::ToolProgress run_progress(const Run& run) {
  return std::visit([](const auto& r) { return r.progress(); }, run);
}

void stop_run(Run& run) {
  std::visit([](auto& r) { r.stop(); }, run);
}

// Does not look at `stopped`: poll tests the failure first, so a start that fails after a stop
// shows as failed.
void fail_launch(Launch& launch, std::string text) {
  std::lock_guard lock(launch.mutex);
  launch.failure = std::move(text);
}

// Keeps the started run, or ends it at once when the download was stopped
// while it started.
void keep_run(Launch& launch, Run run, std::string start_line) {
  {
    std::lock_guard lock(launch.mutex);
    // Test and store happen under one lock. A stop therefore either came earlier and is seen here,
    // or comes later and finds the run in place; no helper slips through between the two.
    if (!launch.stopped) {
      launch.run = std::move(run);
      launch.start_line = std::move(start_line);
      return;
    }
  }
  // Reached only after a stop, and outside the lock. The run was never stored, so poll reports the
  // download as stopped.
  stop_run(run);
}

// Serves both kinds of run. Only `launch_` is shared with the worker; the other members belong to
// the owner's thread and need no lock.
class ToolItemTask final : public model::Task {
public:
  ToolItemTask(model::TaskKind kind, url::Url address, std::optional<std::string> referrer,
               std::shared_ptr<Launch> launch)
      : Task(kind), address_(std::move(address)), referrer_(std::move(referrer)), launch_(std::move(launch)) {
  }

  // The flag is set even when a run is already there, since poll needs it to repeat the stop. The
  // run is copied out so that the helper is stopped without holding the lock, which relies on a
  // copy steering the same helper.
  void stop() override {
    std::optional<Run> run;
    {
      std::lock_guard lock(launch_->mutex);
      launch_->stopped = true;
      run = launch_->run;
    }
    if (run)
      stop_run(*run);
  }

  void set_limit(model::SpeedLimit) override {} // the helper takes its rate when it starts

  std::shared_ptr<const download::JobSnapshot> poll() override {
    std::optional<Run> run;
    std::optional<std::string> failure;
    std::string start_line;
    bool stopped = false;
    {
      // All four values are copied under one lock, so they belong to the same moment; the run
      // itself is asked for its progress after the lock is released.
      std::lock_guard lock(launch_->mutex);
      run = launch_->run;
      failure = launch_->failure;
      start_line = launch_->start_line;
      stopped = launch_->stopped;
    }
    // Keeps its starting state while the worker has delivered nothing and no stop was asked for.
    // Otherwise a run comes before a failure, and a failure before a stop.
    tools::ToolProgress progress;
    if (run) {
      progress = run_progress(*run);
      // A stop that came between two of the helper's processes found none to
      // end: it is repeated until the run has ended.
      if (stopped && progress.running()) {
        stop_run(*run);
        // Read again so that this snapshot already shows what the repeated stop did.
        progress = run_progress(*run);
      }
    } else if (failure) {
      progress.state = tools::ToolFailed{*failure};
    } else if (stopped) {
      progress.state = tools::ToolStopped{};
    }
    download::JobSnapshot snapshot = tools::tool_progress_snapshot(progress, address_);
    if (!start_line.empty()) {
      // The start line comes first; the run's own lines follow it.
      for (auto& line : snapshot.log)
        ++line.number;
      // The 64-bit time goes into the log line as two halves, low first: 0x100000002 is stored as
      // 2 and 1.
      std::uint64_t time = tools::file_time(launch_->started_at);
      snapshot.log.insert(snapshot.log.begin(), {std::move(start_line), 1, static_cast<std::uint32_t>(time),
                                                 static_cast<std::uint32_t>(time >> 32)});
    }
    // Polls can go on after completion, so the flag lets the closing work on the files run once.
    if (snapshot.status == download::k_complete && !completed_) {
      completed_ = true;
      if (kind() == model::TaskKind::video)
        remarks_ = tools::complete_video_run(progress, address_, referrer_);
      else
        tools::complete_gallery_run(progress.files, address_);
    }
    return std::make_shared<const download::JobSnapshot>(std::move(snapshot));
  }

  // Hands the remarks over and leaves none, so a second call returns an empty list.
  std::vector<std::string> take_remarks() override { return std::exchange(remarks_, {}); }

private:
  url::Url address_;
  std::optional<std::string> referrer_;
  std::shared_ptr<Launch> launch_;
  bool completed_ = false;
  std::vector<std::string> remarks_;
};

// The texts the worker needs, translated here on the owner's thread.
struct StartTexts {
  std::string missing;
  // Holds placeholders that the worker fills, because the helper's version is known only after it
  // has been looked up.
  std::string started;
};

// Plain copies of the item's values, so the worker never reads the App or an Item while the
// owner's thread may be changing them.
struct VideoStart {
  std::string address;
  std::string selector;
  tools::video::Subs subs;
  fs::path folder;
  std::string stem;
  std::optional<std::uint64_t> rate;
  // The size the item shows, from an earlier run: a resumed run's totals
  // never fall below it.
  std::optional<std::uint64_t> expected_size;
  tools::BrowserContext context;
  StartTexts texts;
};

struct GalleryStart {
  std::string address;
  fs::path folder;
  tools::gallery::GalleryOptions options;
  tools::BrowserContext context;
  StartTexts texts;
};

// Runs on the worker and ends in fail_launch or keep_run, which is how the task learns the result.
void launch_video(Launch& launch, VideoStart start) {
  auto ytdlp = tools::find_helper(tools::Helper::ytdlp);
  if (!ytdlp) {
    fail_launch(launch, std::move(start.texts.missing));
    return;
  }
  // A folder that cannot be made is not reported at this point; the helper is started all the
  // same.
  std::error_code ignored;
  if (!start.folder.empty())
    fs::create_directories(start.folder, ignored);
  tools::video::VideoRequest request;
  request.ytdlp = ytdlp->exe;
  request.address = start.address;
  request.choice = start.selector;
  request.folder = start.folder;
  request.stem = start.stem;
  request.rate_limit = start.rate;
  request.expected_size = start.expected_size;
  // A missing ffmpeg does not fail the start, unlike a missing yt-dlp; the request just goes
  // without its path.
  if (auto ffmpeg = tools::find_helper(tools::Helper::ffmpeg))
    request.ffmpeg = ffmpeg->exe;
  request.context = std::move(start.context);
  request.subs = std::move(start.subs);
  auto run = tools::video::download_video(std::move(request));
  if (!run) {
    fail_launch(launch, run.error().message());
    return;
  }
  keep_run(
      launch, Run{std::move(*run)},
      i18n::format_named(start.texts.started, {{"version", ytdlp->version}, {"format", start.selector}}));
}

// The same path as launch_video, but it makes no folder itself and its start line names no format.
void launch_gallery(Launch& launch, GalleryStart start) {
  auto gallery_dl = tools::find_helper(tools::Helper::gallery_dl);
  if (!gallery_dl) {
    fail_launch(launch, std::move(start.texts.missing));
    return;
  }
  auto run = tools::gallery::download_gallery(*gallery_dl, start.address, start.folder, start.options,
                                              start.context);
  if (!run) {
    fail_launch(launch, run.error().message());
    return;
  }
  keep_run(launch, Run{std::move(*run)},
           i18n::format_named(start.texts.started, {{"version", gallery_dl->version}}));
}

// The helpers' rate: the per-file limit of the settings (the item's own
// limit is not used for them).
std::optional<std::uint64_t> helper_rate(const settings::Settings& settings) {
  if (!settings.speed_limit_on)
    return std::nullopt;
  // Kilobytes become bytes, with at least one kilobyte: 500 gives 512000, and 0 gives 1024 rather
  // than a rate of zero.
  return std::max<std::uint64_t>(settings.speed_limit_kb, 1) * 1024;
}

// An item without a browser request gets an empty context. An empty jar leaves `cookies` unset, so
// a set value means there are cookies in it.
tools::BrowserContext browser_context(const ipc::Envelope* request) {
  tools::BrowserContext context;
  if (!request)
    return context;
  context.referrer = request->referer;
  context.user_agent = request->user_agent;
  context.cookie_header = request->cookies;
  if (!request->cookie_jar.empty())
    context.cookies = request->cookie_jar;
  return context;
}

} // namespace

// Does nothing for an unknown id, an item that still has a task, or one that is neither video nor
// gallery. The old task must be gone before an item can start again.
void start_tool_item(App& app, std::uint64_t id) {
  model::Item* item = app.find(id);
  if (!item || item->runtime.task || !(item->video || item->gallery))
    return;
  auto address = url::Url::parse(item->url);
  if (!address) {
    fail_download(app, *item, std::string(i18n::tr("not an address TOV downloads")));
    return;
  }
  // Borrowed from the item for this call only; browser_context copies what the worker needs.
  const ipc::Envelope* request = item->runtime.request.get();
  auto launch = std::make_shared<Launch>();
  std::function<void()> work;
  model::TaskKind kind = model::TaskKind::video;
  if (item->video) {
    // Must run before the folder and stem are read from `dest`. The item is then looked up afresh,
    // as the earlier pointer is not relied on across that call.
    find_free_file_name(app, id);
    item = app.find(id);
    VideoStart start;
    start.address = item->url;
    start.selector = item->video->selector;
    start.subs = {item->video->subs.langs, item->video->subs.automatic, item->video->subs.embed};
    start.folder = item->dest.parent_path();
    start.stem = item->dest.stem().string();
    if (start.stem.empty())
      start.stem = "video";
    start.rate = helper_rate(app.settings);
    start.expected_size = item->size;
    start.context = browser_context(request);
    start.texts = {
        std::string(i18n::tr("yt-dlp is not installed (Tasks → Download video from a page installs it)")),
        std::string(i18n::tr("Started with yt-dlp {version} ({format})"))};
    // The closure owns its values and a share of the Launch, which therefore lives until both
    // worker and task have let go of it. `mutable` allows the values to be moved on.
    work = [launch, start = std::move(start)]() mutable { launch_video(*launch, std::move(start)); };
  } else {
    kind = model::TaskKind::gallery;
    GalleryStart start;
    start.address = item->url;
    // A gallery's `dest` is the folder itself, while a video's is a file that is split into folder
    // and stem.
    start.folder = item->dest;
    start.options.limit = item->gallery->limit;
    start.options.rate = helper_rate(app.settings);
    start.context = browser_context(request);
    start.texts = {
        std::string(i18n::tr("gallery-dl is not installed (Add URL with a gallery's address installs it)")),
        std::string(i18n::tr("Started with gallery-dl {version}"))};
    work = [launch, start = std::move(start)]() mutable { launch_gallery(*launch, std::move(start)); };
    // A gallery counts from nothing at each start, whereas a video passes its known size on as
    // `expected_size`.
    item->downloaded = 0;
    item->size.reset();
  }
  // The worker may already be running, or even done, before the task below exists; the Launch
  // holds its result until the first poll. If no worker starts, the item fails and gets no task.
  if (auto started = app.workers.start(std::move(work)); !started) {
    fail_download(app, *item, started.error().message());
    return;
  }
  std::optional<std::string> referrer = request ? request->referer : std::nullopt;
  item->runtime.task = std::make_shared<ToolItemTask>(kind, std::move(*address), std::move(referrer), launch);
  mark_task_started(app, *item);
}

} // namespace tov::app
