#pragma once
// The new-download window's answers carried out: a download of the window's
// address, Save As, category and description enters the list, and is
// started, queued for later (or the queue is asked), or taken out again with
// its files on Cancel. The download the window started itself is reused
// while it still fetches what the window shows; a new Save As moves what it
// fetched. The folder chosen goes into the folder history and, with
// "Remember this path", becomes the category's folder.
//
// Threads: the application object's owner.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/core/actions/leaving.hpp"
#include "app/core/actions/new_download_answer.hpp"

namespace tov::model {
struct Item;
}

namespace tov::app {

struct App;

enum class NewDownloadResult : std::uint8_t {
  started,       // a download started (or was already running and is watched)
  queued,        // Download Later: into the queue, or the queue is asked
  moving,        // its files move to the new Save As first
  told_complete, // it finished while the window was open
  cancelled,     // nothing was added, or the started one leaves with its files
  given_up,      // the started one leaves with its files
  download_gone, // the download the answer names is no longer in the list: nothing done
  not_added,     // the list refused the new download (no id left, list full)
};
std::string_view new_download_result_text(NewDownloadResult result);

// `leaving` keeps the downloads given up or moved until they are gone or
// there.
NewDownloadResult apply_new_download(App& app, Leaving& leaving, const NewDownloadAnswer& answer);

// Whether the download started early still fetches what the window shows:
// the same address (without its password), the same way.
bool started_fits(const model::Item& item, const NewDownloadChoice& choice, bool started_direct);

// A download of the choice in the list, not started; its id.
std::optional<std::uint64_t> add_new_download(App& app, const NewDownloadChoice& choice);

// A download the window still held when the program ends (the one it shows,
// or one waiting behind it): kept as a waiting download of the main queue,
// handed over as it was, from the browser.
std::optional<std::uint64_t> keep_unanswered_download(App& app, const NewDownloadChoice& choice);

} // namespace tov::app
