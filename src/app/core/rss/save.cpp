/*
 * Turns the store into JSON on the caller's thread and passes the bytes through a shared slot to a
 * writer thread, so the writer never reads the store itself. step hands over at a limited pace and
 * flush at once; both also log the outcome of a finished write. The thread is started by the first
 * hand-over that has bytes to write.
 */
#include "app/core/rss/save.hpp"

#include "base/json_record.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "i18n/save.hpp"

namespace tov::rss {

std::expected<std::string, std::string> store_bytes(const Store& store) {
  auto bytes = json::write(store);
  if (!bytes)
    return std::unexpected(bytes.error().message());
  return std::move(*bytes);
}

// Either reason not to write leaves path_ empty, which is the one thing the other members test.
StoreSaver::StoreSaver(std::optional<std::filesystem::path> path, bool may_write,
                       store::ListSaveSlot::Writer writer)
    : path_(may_write ? std::move(path) : std::nullopt) {
  if (!writer)
    writer = [](const std::filesystem::path& to, std::string_view bytes) {
      return i18n::save_atomic(to, bytes);
    };
  slot_ = std::make_shared<store::ListSaveSlot>(std::move(writer));
}

StoreSaver::~StoreSaver() {
  if (!thread_.joinable())
    return;
  // A write stuck in the file system is left behind with its own share of
  // the slot rather than holding the program's end.
  bool idle = slot_->wait_idle_for(std::chrono::seconds(5));
  thread_.request_stop();
  if (idle)
    thread_.join();
  else
    thread_.detach();
}

void StoreSaver::report() {
  auto outcome = slot_->take_outcome();
  if (const auto* failed = std::get_if<store::SaveFailed>(&outcome))
    log::logger("tolvane::rss")->warn("rss: {} not saved: {}", path_->string(), failed->text);
}

void StoreSaver::hand_over(const Store& store, std::chrono::steady_clock::time_point now) {
  // Cleared before the early returns, so a store that cannot be turned into JSON is not tried
  // again until the next change. The time is set too, so step retries a refused thread start after
  // k_save_gap, not on the next pass.
  dirty_ = false;
  last_handoff_ = now;
  if (!path_)
    return;
  auto bytes = store_bytes(store);
  if (!bytes) {
    log::logger("tolvane::rss")->warn("rss: {} not saved: {}", path_->string(), bytes.error());
    return;
  }
  if (!thread_.joinable()) {
    // The thread holds its own share of the slot and not `this`, so it can outlive the saver when
    // detached.
    auto started = start_stoppable_thread({.name = {}, .stack_bytes = k_default_stack},
                                          [slot = slot_](std::stop_token stop) { slot->run(stop); });
    if (!started) {
      // Kept changed: the next pass asks for the thread again.
      dirty_ = true;
      if (!std::exchange(told_refusal_, true))
        log::logger("tolvane::rss")
            ->warn("rss: {} not saved: the saver could not start: {}", path_->string(),
                   started.error().message());
      return;
    }
    thread_ = std::move(*started);
    told_refusal_ = false;
  }
  slot_->place({*path_, std::move(*bytes)});
}

std::optional<std::chrono::milliseconds> StoreSaver::step(const Store& store,
                                                          std::chrono::steady_clock::time_point now) {
  if (path_)
    report();
  if (!dirty_)
    return std::nullopt;
  // A change 200 ms after the last hand-off returns 300 ms.
  if (last_handoff_ && now - *last_handoff_ < k_save_gap)
    return std::chrono::duration_cast<std::chrono::milliseconds>(k_save_gap - (now - *last_handoff_));
  hand_over(store, now);
  return std::nullopt;
}

bool StoreSaver::flush(const Store& store, std::chrono::milliseconds limit) {
  if (dirty_)
    hand_over(store, std::chrono::steady_clock::now());
  bool idle = slot_->wait_idle_for(limit);
  if (path_)
    report();
  return idle;
}

} // namespace tov::rss
