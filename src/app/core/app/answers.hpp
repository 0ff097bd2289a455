#pragma once
// What the windows hand back, in one queue: a window's host reads the
// application without changing it and pushes the user's answer here; the
// frame applies every answer, in the order pushed, once all windows have
// drawn. An answer names what it acts on (a queue by its name, a download by
// its id) and is checked again when applied: one for something that went
// away meanwhile is refused, never carried out on another item.
//
// A command (the main window's vocabulary) and the start of a file picker
// are answers too, so that a window needs nothing else to act.
//
// Threads: the application object's owner.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/actions/address_answer.hpp"
#include "app/core/actions/leaving.hpp"
#include "app/core/actions/new_download_answer.hpp"
#include "app/core/actions/pickers.hpp"
#include "app/core/actions/queue_choice.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/core/schedule/scheduler_answer.hpp"
#include "app/core/schedule/when_done_answer.hpp"
#include "platform/file_dialog.hpp"

namespace tov::app {

struct App;

struct StartPicker {
  std::string id;
  platform::DialogRequest request;
  StartFolder start = StartFolder::as_given;
};

using Answer = std::variant<scheduler::SchedulerAnswer, NewDownloadAnswer, AddAddressAnswer,
                            QueueChoiceAnswer, StartPicker, UiCommand, WhenDoneAnswer>;

// Out of line: the answer variant (with the command variant in it) is costly
// to instantiate, and every window's source reads this header.
class AnswerQueue {
public:
  void push(Answer answer);
  bool empty() const;
  std::vector<Answer> take();

private:
  std::vector<Answer> pending_;
};

// The windows' answers and what they still carry out over later frames.
struct WindowAnswers {
  AnswerQueue queue;
  // Downloads the new-download window gave up or sent elsewhere, on their
  // way (leaving.hpp).
  std::vector<LeavingDownload> leaving;
};

// Applies the queued answers in order; an answer that a window of its own
// takes on (an accepted address) comes back as the window to open.
std::vector<AddressNext> apply_answers(App& app, WindowAnswers& answers);

} // namespace tov::app
