#include "app/store/run_reader.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "app/secrets/forms.hpp"

namespace tov::store {
namespace {

// The threads reading runs: the cut and the calling thread take little time.
unsigned reader_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 2 ? cores - 2 : 1U, 1U, 3U);
}

// Runs handed out and not yet put in order, per reading thread.
constexpr std::size_t k_runs_per_reader = 4;

} // namespace

RunReader::RunReader(Keep keep, std::size_t expected) : keep_(keep) {
  if (keep == Keep::items)
    items_.items.reserve(expected);
}

RunReader::~RunReader() {
  join();
}

void RunReader::join() {
  for (auto& reader : readers_)
    if (reader.joinable())
      reader.join();
  if (cutter_.joinable())
    cutter_.join();
}

void RunReader::stop(std::exception_ptr failure) {
  {
    std::lock_guard lock(mutex_);
    if (failure && !failure_)
      failure_ = std::move(failure);
    stopped_ = true;
  }
  work_.notify_all();
  room_.notify_all();
  ready_.notify_all();
}

bool RunReader::run(const Cut& cut) {
  // The switch is the calling thread's: the readers read as it would.
  const bool pass_through = secrets::pass_through();
  const std::size_t readers = reader_count();
  most_handed_ = k_runs_per_reader * readers;
  readers_.reserve(readers);
  try {
    for (std::size_t i = 0; i < readers; ++i)
      readers_.emplace_back([this, pass_through] { read_runs(pass_through); });
    cutter_ = std::thread([this, &cut] {
      bool scanned = false;
      try {
        scanned = cut([this](std::string_view elements, const json::detail::TextPlace& place) {
          return hand_run(elements, place);
        });
      } catch (...) {
        stop(std::current_exception());
      }
      {
        std::lock_guard lock(mutex_);
        cut_done_ = true;
        cut_scanned_ = scanned;
      }
      work_.notify_all();
      ready_.notify_all();
    });
  } catch (const std::system_error&) {
    // The cut never started: the text is read the other way.
    stop(nullptr);
    join();
    return false;
  } catch (...) {
    stop(nullptr);
    join();
    throw;
  }
  bool in_order = false;
  try {
    in_order = put_in_order();
  } catch (...) {
    stop(std::current_exception());
  }
  stop(nullptr);
  join();
  if (failure_)
    std::rethrow_exception(failure_);
  return in_order && cut_scanned_;
}

// On the cut's thread: the run copied for a reader, once there is room.
bool RunReader::hand_run(std::string_view elements, const json::detail::TextPlace& place) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return stopped_ || handed_ - taken_ < most_handed_; });
  if (stopped_)
    return false;
  std::string text;
  if (!spare_.empty()) {
    text = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  text.assign(elements);
  lock.lock();
  waiting_.push_back({handed_++, std::move(text), place});
  lock.unlock();
  work_.notify_one();
  return true;
}

// On a reading thread, until the cut is done and no run waits.
void RunReader::read_runs(bool pass_through) {
  try {
    std::optional<secrets::PassThrough> through;
    if (pass_through)
      through.emplace();
    std::unique_lock lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return stopped_ || cut_done_ || !waiting_.empty(); });
      if (stopped_ || waiting_.empty())
        return;
      Run run = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      RunRead done;
      ItemTaker taker{keep_, {}, 0};
      if (keep_ == Keep::items)
        taker.items.items.reserve(run.text.size() / 256 + 1);
      done.scanned =
          json::detail::scan_elements(run.text, run.place, [&](json::Tape& element) { taker(element); });
      done.read = std::move(taker.items);
      done.count = taker.index;
      lock.lock();
      read_.emplace(run.order, std::move(done));
      spare_.push_back(std::move(run.text));
      ready_.notify_one();
    }
  } catch (...) {
    stop(std::current_exception());
  }
}

// On the calling thread: the runs' items appended in file order, until the
// cut is done and every run it handed out is in; false when a run did not
// scan or a thread stopped the reading.
bool RunReader::put_in_order() {
  std::unique_lock lock(mutex_);
  while (true) {
    ready_.wait(lock, [&] {
      return stopped_ || read_.contains(taken_) || (cut_done_ && (taken_ == handed_ || !cut_scanned_));
    });
    if (stopped_ || (cut_done_ && !cut_scanned_))
      return false;
    auto next = read_.find(taken_);
    if (next == read_.end())
      return true; // every run is in
    RunRead done = std::move(next->second);
    read_.erase(next);
    ++taken_;
    lock.unlock();
    room_.notify_one();
    if (!done.scanned)
      return false;
    for (auto& item : done.read.items)
      items_.items.push_back(std::move(item));
    for (auto& skipped : done.read.skipped) {
      skipped.index += count_;
      items_.skipped.push_back(std::move(skipped));
    }
    count_ += done.count;
    done = RunRead{};
    lock.lock();
  }
}

} // namespace tov::store
