#pragma once
// Commands that must not act before the user agrees only file a request
// here; a window asks in a later frame and its answer carries the action
// out, checking again what held when the request was filed (the list may
// have changed meanwhile). A newer request of a kind replaces an unanswered
// one.
//
// Threads: the application object's owner.

#include <cstdint>
#include <span>

#include "app/core/app/app.hpp"

namespace tov::app {

enum class WithFiles : bool { no, yes };

// Files a removal of the ids that are in the list and not running, or
// removes them at once when `confirm_delete` is off.
void request_removal(App& app, std::span<const std::uint64_t> ids, WithFiles with_files);
void answer_removal(App& app, ConfirmAnswer answer);

// "Redownload" for a download that is in the list, not running, and neither
// a torrent nor a video download.
void request_redownload(App& app, std::uint64_t id);
void answer_redownload(App& app, ConfirmAnswer answer);

// "Delete queue" for a queue past the two built-in ones.
void request_delete_queue(App& app, std::uint64_t index);
void answer_delete_queue(App& app, ConfirmAnswer answer);

// Every category but General and Torrents.
void request_delete_category(App& app, model::Category category);
void answer_delete_category(App& app, ConfirmAnswer answer);

} // namespace tov::app
