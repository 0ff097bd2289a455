#pragma once
// Commands that must not act before the user agrees only file an ask here
// (asks.hpp); the answer carries the action out, checking again what held
// when the ask was filed (the list may have changed meanwhile). A newer ask
// of a kind replaces an unanswered one.
//
// Threads: the application object's owner.

#include <cstdint>
#include <span>
#include <string>

#include "app/core/app/app.hpp"
#include "app/core/app/asks.hpp"

namespace tov::app {

enum class WithFiles : bool { no, yes };

// Files a removal of the ids that are in the list and not running, or
// removes them at once when `confirm_delete` is off.
void request_removal(App& app, std::span<const std::uint64_t> ids, WithFiles with_files);
// Removes what is still removable of the ask's downloads; stale when none is.
AskOutcome carry_out_removal(App& app, const RemoveRequest& request);

// "Redownload" for a download that is in the list, not running, and neither
// a torrent nor a video download.
void request_redownload(App& app, std::uint64_t id);
AskOutcome carry_out_redownload(App& app, const RedownloadAsk& ask);

// "Delete queue" for a queue past the two built-in ones.
void request_delete_queue(App& app, std::uint64_t index);
// The queue asked about: at its place when it still has its name there,
// else the one other queue of that name; stale without one.
AskOutcome carry_out_delete_queue(App& app, const DeleteQueueAsk& ask);

// Every category but General and Torrents.
void request_delete_category(App& app, model::Category category);
// Stale when the category was deleted meanwhile.
AskOutcome carry_out_delete_category(App& app, const DeleteCategoryRequest& request);

// The removal's question and its box's label, translated, as the window
// shows them.
std::string removal_question(const RemoveRequest& request);
std::string removal_files_label(const RemoveRequest& request);
// The category deletion's question.
std::string category_question(const DeleteCategoryRequest& request);

} // namespace tov::app
