#pragma once
// The list file's items read on several threads: one scan cuts the items
// array into runs of elements, a few threads read the runs' items, and the
// calling thread puts them in file order. Only a few runs and their items
// are held between the threads at once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/store/item_taker.hpp"
#include "base/json_scan.hpp"

namespace tov::store {

class RunReader {
public:
  // A scan that hands its runs to the sink (scan_stream_cutting); whether
  // the whole text scanned.
  using Cut = std::function<bool(const json::detail::RunSink& sink)>;

  RunReader(Keep keep, std::size_t expected);
  RunReader(const RunReader&) = delete;
  RunReader& operator=(const RunReader&) = delete;
  ~RunReader();

  // Runs `cut` to its end on a thread of its own. True when it and every run
  // scanned; false also when the threads cannot be had (nothing of the text
  // is then read): read the text another way. What any thread throws (no
  // memory) is thrown here, once all have stopped. Once only.
  bool run(const Cut& cut);

  // The items read, in file order; their elements' indices are the array's.
  ItemsRead& items() { return items_; }
  // How many elements the runs held.
  std::size_t count() const { return count_; }

private:
  struct Run {
    std::size_t order = 0;
    std::string text;
    json::detail::TextPlace place;
  };
  struct RunRead {
    ItemsRead read;
    std::size_t count = 0;
    bool scanned = false;
  };

  bool hand_run(std::string_view elements, const json::detail::TextPlace& place);
  void read_runs(bool pass_through);
  bool put_in_order();
  void stop(std::exception_ptr failure);
  void join();

  const Keep keep_;
  ItemsRead items_; // the calling thread's
  std::size_t count_ = 0;

  std::mutex mutex_;
  std::condition_variable work_;  // a run waits, or the cut is done
  std::condition_variable room_;  // a run read was put in order
  std::condition_variable ready_; // a run was read, or the cut is done
  std::deque<Run> waiting_;
  std::map<std::size_t, RunRead> read_; // by order, until put in order
  std::vector<std::string> spare_;      // texts of runs read, for their room
  std::size_t most_handed_ = 0;         // runs handed out and not yet put in order, at most
  std::size_t handed_ = 0;              // runs handed out by the cut
  std::size_t taken_ = 0;               // runs put in order
  bool cut_done_ = false;
  bool cut_scanned_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_; // the first thing a thread threw

  std::vector<std::thread> readers_;
  std::thread cutter_;
};

} // namespace tov::store
