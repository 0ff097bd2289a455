/*
 * Opens, reveals and offers paths for the user, and turns failures into notices. An App hook,
 * where one is set, takes the place of the desktop's opener; otherwise the work goes to the launch
 * functions together with the callback made by tell_open_failure. That callback holds copies of
 * the notice queue's handle and of the wake function, never the App, because it can run on an
 * opener's thread. Checks that a path exists are made on the caller's thread before anything is
 * started.
 */
#include "app/core/desktop/open_told.hpp"

#include <system_error>
#include <thread>

#include <pthread.h>

#include "app/core/app/app.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/desktop/launch.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "platform/file_manager.hpp"
#include "platform/open_with.hpp"

namespace tov::app {
namespace {

// A path that ends in a slash has an empty filename, so "/dl/films/" falls back to its parent
// "/dl/films" and shows "films". The bidi isolation keeps a right-to-left name from reordering the
// sentence around it.
std::string shown_name(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  if (name.empty())
    name = path.parent_path().filename();
  return i18n::isolate_bidi(i18n::first_strong_isolate, name.string());
}

} // namespace

void open_path_told(App& app, const std::filesystem::path& path, OfferFolder offer) {
  // The hook gets the path alone and reports nothing back, so no failure notice is made on this
  // route.
  if (app.hooks.open_path)
    app.hooks.open_path(path.string());
  else
    launch::open_path_detached(path.string(), tell_open_failure(app, path, offer));
}

std::string open_failure_text(const std::filesystem::path& path, const std::string& error) {
  return i18n::format_named(i18n::tr("{file} could not be opened: {error}"),
                            {{"file", shown_name(path)}, {"error", error}});
}

std::function<void(std::string error)> tell_open_failure(App& app, std::filesystem::path path,
                                                         OfferFolder offer) {
  return [notices = app.queued_notices, wake = app.wake, path = std::move(path), offer](std::string error) {
    // The notice is queued before the wake, so the window finds it when it looks. An empty path in
    // the notice stands for no folder to offer.
    if (notices)
      notices->queue_notice({std::string(i18n::tr("Open")), open_failure_text(path, error),
                             offer == OfferFolder::yes ? path : std::filesystem::path()});
    if (wake)
      wake();
  };
}

bool open_file_told(App& app, const std::filesystem::path& path) {
  return open_file_told(app, path, nullptr);
}

bool open_file_told(App& app, const std::filesystem::path& path, std::function<void(bool opened)> opened) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  // A status that cannot be read, for example behind a folder without search permission, counts as
  // gone just as a missing file does.
  if (ec || !std::filesystem::exists(path, ec)) {
    // Its folder, where it may lie under another name, is offered while
    // the folder is there.
    const bool folder_there = std::filesystem::is_directory(path.parent_path(), ec);
    show_notice(app, {std::string(i18n::tr("Open")),
                      i18n::format_named(i18n::tr("{file} is no longer where it was saved (moved or "
                                                  "deleted). Redownload, in its right-click menu, gets "
                                                  "it again."),
                                         {{"file", shown_name(path)}}),
                      folder_there ? path : std::filesystem::path()});
    return false;
  }
  // Nobody listens for the outcome, so the plain route does; the overload without a callback
  // arrives here through its nullptr.
  if (!opened) {
    open_path_told(app, path, OfferFolder::yes);
    return true;
  }
  if (app.hooks.open_path) {
    app.hooks.open_path(path.string());
    // The hook gives no outcome, so handing the file over counts as opened, and the callback runs
    // at once on the caller's thread.
    opened(true);
    return true;
  }
  // failed is built here, while app may still be used, and the closure carries it to the opener's
  // thread. It is called before opened, so the notice is already queued when opened hears false.
  launch::open_path_answered(path.string(), [failed = tell_open_failure(app, path, OfferFolder::yes),
                                             opened = std::move(opened)](std::optional<std::string> error) {
    if (error)
      failed(std::move(*error));
    opened(!error);
  });
  return true;
}

void open_with_told(App& app, const std::filesystem::path& path) {
  try {
    // The lambda is mutable so that failed can be moved on to the fallback; the chooser may wait
    // on the bus, which is why it does not run on the caller's thread.
    std::thread([path, failed = tell_open_failure(app, path, OfferFolder::yes)]() mutable {
      ::pthread_setname_np(::pthread_self(), "launch");
      if (auto chosen = platform::choose_program_for(path); !chosen) {
        log::logger("tolvane::launch")->info("open with: no chooser ({}); opening it", chosen.error());
        launch::open_path_detached(path.string(), std::move(failed));
      }
    }).detach();
  } catch (const std::system_error& error) {
    log::logger("tolvane::launch")->warn("open with: no thread to run it on: {}", error.what());
  }
}

void open_folder_told(App& app, const std::filesystem::path& folder) {
  open_path_told(app, folder, OfferFolder::no);
}

// For "/dl/a.iso": select when the file exists, open_parent when only "/dl" does, nothing when
// both are gone. A bare "a.iso" that is missing has no parent path and gives nothing too.
RevealStep reveal_step(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error))
    return RevealStep::select;
  const std::filesystem::path parent = path.parent_path();
  // The parent of a root path is the root itself, so the comparison keeps a path from being
  // offered as its own folder.
  if (path.has_parent_path() && parent != path && std::filesystem::is_directory(parent, error))
    return RevealStep::open_parent;
  return RevealStep::nothing;
}

void reveal_in_explorer(const std::filesystem::path& path, std::function<void(std::string error)> failed) {
  switch (reveal_step(path)) {
  case RevealStep::select:
    // The bus call may wait for a file manager to start: on a thread of its
    // own, as every opener runs.
    (void)launch::run_on_own_thread("launch", [path, failed = std::move(failed)] {
      if (auto shown = platform::show_in_file_manager(path); !shown) {
        log::logger("tolvane::launch")
            ->info("reveal: no file manager shows it ({}); opening its folder", shown.error());
        // The worker's closure is const, so failed is copied here and not moved.
        launch::open_path_detached(path.parent_path().string(), failed);
      }
    });
    return;
  case RevealStep::open_parent:
    launch::open_path_detached(path.parent_path().string(), std::move(failed));
    return;
  case RevealStep::nothing:
    return;
  }
}

void reveal_told(App& app, const std::filesystem::path& path) {
  if (app.hooks.reveal_path) {
    app.hooks.reveal_path(path);
    return;
  }
  // The callback is given the folder, not the file, because the folder is what the fallback tries
  // to open and what the notice should name. The default OfferFolder::no applies, as offering a
  // folder that just failed would not help.
  reveal_in_explorer(path, tell_open_failure(app, path.parent_path()));
}

} // namespace tov::app
