/*
 * Runs the hold as a small state machine: `pending` marks a request not yet answered, `held` the
 * outcome of the last answer taken, and `announced` a hold in force. A step first collects an
 * answer if one has come, then sends a new request only when there is no hold, no pending request
 * and no back-off still running. The worker thread is made by the first command and takes the
 * system function with it. Steps poll the answers without blocking, while shutdown waits for one
 * up to a deadline.
 */
#include "app/core/schedule/keep_awake.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/core/app/app.hpp"
#include "app/model/queue.hpp"
#include "base/log.hpp"
#include "base/time_left.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::wake {
namespace {

auto logger() {
  return log::logger("tolvane::wake");
}

// `last_failed` doubles as the mark of a running streak: once a success or an idle step has
// cleared it, the next failure counts as 1 again, whatever `attempts` still holds.
void record_failure(KeepAwake& state, MonotonicTime now) {
  state.attempts = state.last_failed ? state.attempts + 1 : 1;
  state.last_failed = now;
}

// Makes the two channels and the thread the first time a command is sent.
// False when there is no thread to send to: its start failed now or before.
bool ensure_thread(KeepAwake& state) {
  // `commands` and `answers` are filled together, so a true result also means that `answers` may
  // be read.
  if (state.commands)
    return true;
  if (!state.system)
    return false;
  // The function leaves the state before the thread is tried. If the start fails it is lost with
  // the body, and later calls stop at the check above instead of trying another thread.
  KeepAwakeSystem system = std::move(*state.system);
  state.system.reset();
  auto [command_sender, command_receiver] = app::make_channel<KeepAwakeCommand>();
  auto [answer_sender, answer_receiver] = app::make_channel<KeepAwakeAck>();
  // std::function accepts only copyable callables, so the channel ends sit behind shared pointers;
  // the body then moves them out, which is why it is mutable and can run only once.
  auto body = [commands = std::make_shared<app::Receiver<KeepAwakeCommand>>(std::move(command_receiver)),
               answers = std::make_shared<app::Sender<KeepAwakeAck>>(std::move(answer_sender)),
               system = std::move(system)]() mutable {
    keep_awake_loop(std::move(*commands), std::move(*answers), std::move(system));
  };
  if (auto started = state.start_thread("keep-awake", std::move(body)); !started) {
    logger()->warn("wake: no thread to keep the computer awake on: {}", started.error());
    return false;
  }
  state.commands = std::move(command_sender);
  state.answers = std::move(answer_receiver);
  return true;
}

// Takes waiting answers without blocking until the pending command's.
std::optional<KeepAwakeAck> pending_answer(KeepAwake& state) {
  // Answers to releases land in the same channel and nobody waits for them during normal steps;
  // they are discarded here because their ids differ from `pending_id`.
  while (auto answer = state.answers->try_receive())
    if (answer->id == state.pending_id)
      return answer;
  return std::nullopt;
}

std::string keep_awake_reason(const model::Queue& queue) {
  return i18n::format_named(i18n::tr("Kestrun Download Manager is running the queue \"{queue}\""),
                            {{"queue", i18n::tr(queue.name)}});
}

} // namespace

std::expected<void, std::string> start_detached_thread(const char* name, std::function<void()> body) {
  try {
    // The constructor throws std::system_error when no thread can be made, which becomes the
    // returned error. Linux allows names of 15 characters at most, and the naming result is
    // ignored, so a longer name would simply not be set.
    std::thread thread(std::move(body));
    ::pthread_setname_np(thread.native_handle(), name);
    thread.detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

void keep_awake_loop(app::Receiver<KeepAwakeCommand> commands, app::Sender<KeepAwakeAck> answers,
                     KeepAwakeSystem system) {
  // The result of sending is ignored on purpose: a release must still be carried out when nobody
  // reads the answers any more.
  while (auto command = commands.receive())
    (void)answers.send({command->id, system(command->reason)});
}

std::chrono::seconds keep_awake_back_off(std::uint32_t attempts) {
  return std::chrono::seconds(attempts < 12 ? 5 : 60);
}

void keep_awake_step(KeepAwake& state, const model::Queue* queue, MonotonicTime now) {
  if (!queue) {
    // Forgetting the failure lets the next queue that asks try at once, without the back-off of an
    // earlier one.
    state.last_failed.reset();
    if (state.announced) {
      logger()->info("wake: no longer keeping the computer awake");
      state.announced = false;
    }
    // The release clears both flags, so it is sent once and the following idle steps send nothing.
    if (state.held || state.pending)
      (void)release_keep_awake(state);
    return;
  }
  if (state.pending && state.commands) {
    if (auto answer = pending_answer(state)) {
      state.pending = false;
      state.held = answer->ok;
      if (answer->ok) {
        logger()->info("wake: keeping the computer awake");
        state.announced = true;
        state.last_failed.reset();
      } else {
        record_failure(state, now);
      }
    }
  }
  // A hold in force is not renewed; its reason keeps naming its queue.
  if (state.announced || state.pending)
    return;
  // With 11 failures in a row the next try comes 5 s after the last one; the 12th failure
  // stretches that to 60 s. A missing thread is recorded as a failure too, so it is also retried
  // at this pace.
  if (state.last_failed && std::chrono::duration_cast<std::chrono::seconds>(now - *state.last_failed) <
                               keep_awake_back_off(state.attempts))
    return;
  std::string reason = keep_awake_reason(*queue);
  if (!ensure_thread(state)) {
    state.pending = false;
    record_failure(state, now);
    return;
  }
  // Counting up before use makes the first id 1, so no command carries the default id 0.
  const std::uint64_t id = ++state.next_id;
  if (state.commands->send({std::move(reason), id})) {
    state.pending = true;
    state.pending_id = id;
  } else {
    state.pending = false;
    record_failure(state, now);
  }
}

void keep_awake_step(app::App& app) {
  const model::Queue* wanted = nullptr;
  // The first match in list order wins, so its name is the one given as the reason.
  for (std::size_t index = 0; index < app.queues.size() && !wanted; ++index)
    if (app.queue_running(index) && app.queues[index].schedule.wake)
      wanted = &app.queues[index];
  keep_awake_step(app.scheduler.keep_awake, wanted, app.scheduler.hooks.monotonic());
}

// Clearing `pending` makes the answer to an unanswered request stale. The request itself is still
// carried out, but commands are handled in order, so this release comes after it and undoes it.
ReleaseSent release_keep_awake(KeepAwake& state) {
  state.pending = false;
  state.held = false;
  if (!ensure_thread(state))
    return {};
  const std::uint64_t id = ++state.next_id;
  return {state.commands->send({std::nullopt, id}), id};
}

void keep_awake_shutdown(KeepAwake& state, std::chrono::milliseconds wait) {
  state.announced = false;
  if (!state.held && !state.pending)
    return;
  const ReleaseSent release = release_keep_awake(state);
  if (!release.sent || !state.commands)
    return;
  // One deadline covers the whole loop, so stale answers arriving first, such as that of a request
  // still under way, cannot lengthen the wait.
  const auto give_up = std::chrono::steady_clock::now() + wait;
  bool answered = false;
  while (!answered) {
    const int left = milliseconds_left(give_up);
    if (left == 0)
      break;
    auto [how, answer] = state.answers->receive_for(std::chrono::milliseconds(left));
    if (how == app::Receiver<KeepAwakeAck>::Wait::closed)
      break;
    answered = answer && answer->id == release.id;
  }
  if (!answered)
    logger()->warn("wake: the system hasn't answered within {}; TOV's hold ends with it",
                   wait.count() % 1000 == 0 ? fmt::format("{}s", wait.count() / 1000)
                                            : fmt::format("{}ms", wait.count()));
  // The thread ends once its command channel has no sender.
  state.commands.reset();
}

} // namespace tov::wake
