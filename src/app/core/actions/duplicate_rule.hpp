#pragma once
// The duplicate rule: what happens to an add whose address is already in the
// list, by the setting `duplicate_action` (0 ask, 1 numbered name, 2
// overwrite, 3 show or resume the existing one). The new-download window's
// road and the road of requests that skip that window both follow it; on the
// second, the question goes into the asks, so that the window, headless mode
// and the channel can answer it.
//
// Threads: the application object's owner.

#include <cstdint>
#include <string_view>

#include "app/core/actions/duplicate_step.hpp"
#include "app/core/app/app.hpp"

namespace tov::ipc {
struct Envelope;
}

namespace tov::app {

ExistingDownload existing_of(const model::Item& item);

// The existing download shown: selected; a finished one gets its "Download
// complete" window, another one is resumed or watched in its progress window.
void open_existing_download(App& app, std::uint64_t id);

// What became of a request that skipped the new-download window.
enum class DuplicateOutcome : std::uint8_t {
  go_on, // no download of that address, or the rule lets it through
  shown, // the existing download was shown or resumed; nothing to add
  asked, // the question was filed; its answer carries the request out
};

// The rule for `request`, whose address the list keeps as `stored`.
DuplicateOutcome check_duplicate_request(App& app, std::string_view stored, const ipc::Envelope& request);

// The answer Yes to a duplicate question with the way on `choice`: the
// request is carried out again without the rule (after the old download went,
// for the overwrite), or the old download is shown and the request dropped.
AskOutcome carry_out_duplicate(App& app, const DuplicateAsk& ask, std::uint8_t choice);

} // namespace tov::app
