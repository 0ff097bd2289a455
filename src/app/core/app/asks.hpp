#pragma once
// The questions the model waits on, in one queue: each filed ask has an id,
// a kind and what it needs. One answer function carries an answer out after
// checking again what held when the ask was filed (the list may have changed
// meanwhile). The window answers through its hosts, headless mode as the
// program would without a window (`answer_without_window`), the channel by
// the ask's id.
//
// A newer ask of a one-slot kind (a removal, a redownload, a queue or
// category deletion, a notice, the limit notice) replaces an unanswered one
// of its kind, whose id is then gone: a notice that comes while another is
// shown takes its place. Duplicate questions queue: each is shown once, in
// the order it came, and none is lost.
//
// Threads: the application object's owner; other threads reach the notices
// only through `App::queued_notices`.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/app/action_state.hpp"
#include "app/core/app/notice.hpp"

namespace tov::ipc {
struct Envelope;
}

namespace tov::app {

struct App;

using AskId = std::uint64_t;

// "Redownload": the download, and the question as it was filled in.
struct RedownloadAsk {
  std::uint64_t id = 0;
  std::string message;
};

// "Delete queue": the queue's place and its name when asked (a queue
// deleted meanwhile moves the others down), and the question.
struct DeleteQueueAsk {
  std::uint64_t index = 0;
  std::string name;
  std::string message;
};

// The download limit's two lines.
struct LimitNotice {
  std::string reached;
  std::string resume;
  friend bool operator==(const LimitNotice&, const LimitNotice&) = default;
};

// "Duplicate download link" for a request that skipped the new-download
// window: the held request, the download already in the list under its
// address, that download's name as shown, and the way on chosen so far (a
// `duplicate_action` value; a new question starts at the numbered name).
struct DuplicateAsk {
  std::shared_ptr<const ipc::Envelope> request;
  std::uint64_t existing_id = 0;
  std::string existing_name;
  std::uint8_t choice = 1;
};

using AskData = std::variant<RemoveRequest, RedownloadAsk, DeleteQueueAsk, DeleteCategoryRequest, Notice,
                             LimitNotice, DuplicateAsk>;

// In the order of `AskData`. The questions still kept elsewhere (the queue
// pick, the archive password, the turn-off countdown) join at the end.
enum class AskKind : std::uint8_t {
  remove,
  redownload,
  delete_queue,
  delete_category,
  notice,
  limit_notice,
  duplicate
};

std::string_view kind_name(AskKind kind);

struct Ask {
  AskId id = 0;
  AskData data;
  AskKind kind() const { return static_cast<AskKind>(data.index()); }
};

struct Asks {
  std::deque<Ask> pending; // in filing order
  AskId next_id = 1;
};

// The data of the oldest pending ask that holds a T; none without one.
template <class T> T* pending(Asks& asks) {
  for (Ask& ask : asks.pending)
    if (T* data = std::get_if<T>(&ask.data))
      return data;
  return nullptr;
}
template <class T> const T* pending(const Asks& asks) {
  return pending<T>(const_cast<Asks&>(asks));
}

enum class Reply : std::uint8_t { yes, no, closed };

struct AskAnswer {
  Reply reply = Reply::closed;
  // A removal's boxes, in place of those the ask holds.
  std::optional<bool> delete_files{};
  std::optional<bool> dont_ask{};
  // A category's downloads are removed instead of moved to General.
  std::optional<bool> remove_downloads{};
  // A duplicate's way on, in place of the one the ask holds.
  std::optional<std::uint8_t> duplicate_choice{};
};

enum class AskOutcome : std::uint8_t {
  done,     // carried out
  declined, // answered No or closed: nothing changed
  stale,    // Yes, but what was asked about is gone or changed: nothing changed
  unknown,  // no such ask (answered already, or replaced)
};

// One English sentence per outcome (for the channel and the log).
std::string_view outcome_text(AskOutcome outcome);

AskId file_ask(App& app, AskData data);
Ask* find_ask(App& app, AskId id);
// The oldest pending ask of the kind: the one its window shows.
Ask* first_ask(App& app, AskKind kind);
const Ask* first_ask(const App& app, AskKind kind);
bool has_ask(const App& app, AskKind kind);

AskOutcome answer_ask(App& app, AskId id, const AskAnswer& answer);

// Notices: filed in order, each shown once.
void show_notice(App& app, Notice notice);
// The newest pending notice; none when none waits.
std::optional<Notice> newest_notice(const App& app);
// Every pending ask of the kind dropped unanswered (tests).
void drop_asks(App& app, AskKind kind);
void drop_notices(App& app);
// The notices other threads queued, moved into the asks in their order
// (the logic step, once a pass).
void take_queued_notices(App& app);

// What the program answers when it has no window: a question the channel's
// caller asked for is carried out as asked (the boxes as they were filed);
// a notice is logged and closed.
AskAnswer answer_without_window(const Ask& ask);

struct AskReport {
  AskId id = 0;
  AskKind kind = AskKind::notice;
  AskOutcome outcome = AskOutcome::unknown;
  std::string text; // the question or notice, as shown
};
// Answers every pending ask so (headless mode, after each logic step).
std::vector<AskReport> answer_all_without_window(App& app);

// The text an ask shows: the question, or the notice's message.
std::string ask_text(const Ask& ask);

} // namespace tov::app
