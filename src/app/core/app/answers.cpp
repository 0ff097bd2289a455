/*
 * Applies the answers the windows queued, batch by batch until the queue stays empty, sending each
 * to the function for its type. Results cast to void end here, so the caller learns only of
 * addresses that need a window next.
 */
#include "app/core/app/answers.hpp"

#include "app/core/actions/address_intake.hpp"
#include "app/core/actions/new_download.hpp"
#include "app/core/actions/pickers.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/schedule/scheduler_apply.hpp"

namespace tov::app {

void AnswerQueue::push(Answer answer) {
  pending_.push_back(std::move(answer));
}

bool AnswerQueue::empty() const {
  return pending_.empty();
}

std::vector<Answer> AnswerQueue::take() {
  // Leaves an empty vector behind, so a push made while the batch is being applied can't
  // invalidate the caller's loop.
  return std::exchange(pending_, {});
}

std::vector<AddressNext> apply_answers(App& app, WindowAnswers& answers) {
  std::vector<AddressNext> next;
  // An answer may lead to more (a command that a window answers at once):
  // they are applied in the same pass.
  while (!answers.queue.empty()) {
    // With A and B queued, a C pushed while A is applied waits for the next batch: the order is A,
    // B, C.
    for (Answer& answer : answers.queue.take()) {
      std::visit(
          [&](auto& one) {
            using T = std::decay_t<decltype(one)>;
            // The final else receives UiCommand, the one alternative without a branch of its own.
            if constexpr (std::is_same_v<T, scheduler::SchedulerAnswer>)
              (void)scheduler::apply_scheduler_answer(app, one);
            else if constexpr (std::is_same_v<T, NewDownloadAnswer>)
              (void)apply_new_download(app, answers.leaving, one);
            else if constexpr (std::is_same_v<T, AddAddressAnswer>) {
              // A monostate means no window has to follow, so nothing is added.
              if (AddressNext then = take_added_address(app, std::move(one));
                  !std::holds_alternative<std::monostate>(then))
                next.push_back(std::move(then));
            } else if constexpr (std::is_same_v<T, QueueChoiceAnswer>)
              (void)apply_queue_choice(app, one);
            else if constexpr (std::is_same_v<T, StartPicker>)
              start_picker(app, one.id, std::move(one.request), one.start);
            else if constexpr (std::is_same_v<T, WhenDoneAnswer>)
              apply_when_done(app, one);
            else
              run_command(app, one);
          },
          answer);
    }
  }
  return next;
}

} // namespace tov::app
