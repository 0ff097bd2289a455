/*
 * Builds lists of downloads in memory, each value derived from the item's index, so the same
 * arguments give the same list on every run. Ids start at 1 in list order, and make_queues relies
 * on that, as its queue holds ids and not positions. make_items marks a download as running by
 * giving it a task, and progress moves just the items that have one, so a list from make_archives
 * stays as it is.
 */
#pragma once
// The downloads the list benchmarks draw: a mix of names (long, Hebrew,
// Arabic), sizes (unknown, huge), statuses and sources, some of them running.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/item.hpp"
#include "app/model/queue.hpp"
#include "app/model/task.hpp"

namespace tov::bench {

// A task that only says it runs.
class RunningTask final : public model::Task {
public:
  RunningTask() : Task(model::TaskKind::engine_job) {}
  void stop() override {}
  void set_limit(model::SpeedLimit) override {}
  // No snapshot is ever handed over; the figures move through progress below.
  std::shared_ptr<const download::JobSnapshot> poll() override { return nullptr; }
};

inline std::vector<model::Item> make_items(std::size_t count, std::size_t running) {
  static const char* const k_names[] = {
      "ubuntu-24.04-desktop-amd64.iso",
      "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd.zip",
      "\u0645\u0644\u0641 \u0643\u0628\u064a\u0631 \u062c\u062f\u0627.mkv",
      "Report FINAL (3).pdf",
      "holiday photos 2025 - a rather long name that goes on and on and on.tar.gz",
      "song.mp3"};
  std::vector<model::Item> items(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& item = items[i];
    item.id = i + 1;
    item.url = "https://downloads.example.com/files/" + std::to_string(i);
    // Multiplying by the prime 7919 scatters the numbers, so the names do not arrive sorted: with
    // 10,000 items, index 1 gets 7919 and index 2 gets 5838.
    item.file_name = std::string(k_names[i % 6]) + " " + std::to_string(i * 7919 % count);
    item.dest = "/home/user/Downloads/" + item.file_name;
    // Every eleventh size is unknown. The shift applies to the whole product and steps through 0,
    // 10, 20 and 30 bits: index 1 gives 31,000 << 10, or 31,744,000 bytes.
    item.size =
        i % 11 == 0 ? std::optional<std::uint64_t>() : std::uint64_t{1000} * (i * 31 % 5000) << (i % 4 * 10);
    if (i % 97 == 0)
      item.size = std::uint64_t{1} << 62;
    item.status = static_cast<model::DownloadStatus>(i % 5 == 1 ? 2 : i % 5);
    // A known size is divided by 1 to 4, so the bytes done never exceed it; with an unknown size
    // the index stands in.
    item.downloaded = item.size ? *item.size / (1 + i % 4) : i;
    item.description = i % 2 ? "from the nightly build" : "";
    item.added = "Mar 05 14:03:09 2026";
    if (i % 3 == 0)
      item.last_try = "Apr 1" + std::to_string(i % 10) + " 09:00:00 2026";
    if (i % 50 == 0)
      item.torrent.emplace();
  }
  for (std::size_t i = 0; i < running && i < count; ++i) {
    // Running items are spread evenly: 100 among 10,000 land on positions 0, 100, 200 and so on.
    auto& item = items[i * (count / std::max<std::size_t>(running, 1))];
    item.status = model::DownloadStatus::downloading;
    item.runtime.task = std::make_shared<RunningTask>();
    item.runtime.speed = 1000.0 * static_cast<double>(i + 1);
  }
  return items;
}

// Plain downloads of archives, every third one complete: the list the store
// benchmarks save and load.
inline std::vector<model::Item> make_archives(std::size_t count) {
  std::vector<model::Item> items(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& item = items[i];
    item.id = i + 1;
    item.url = "https://downloads.example.com/files/archive-" + std::to_string(i) + ".zip";
    item.file_name = "archive-" + std::to_string(i) + ".zip";
    item.dest = "/home/user/Downloads/" + item.file_name;
    item.size = 1'000'000 + i;
    // The same test picks the status, so a complete item has all its bytes and a stopped one none.
    item.downloaded = i % 3 == 0 ? *item.size : 0;
    item.status = i % 3 == 0 ? model::DownloadStatus::complete : model::DownloadStatus::stopped;
    item.added = "Mar 05 14:03:09 2026";
  }
  return items;
}

// Two queues, the first holding every third download.
inline std::vector<model::Queue> make_queues(std::size_t count) {
  std::vector<model::Queue> queues{model::queue_new("Main download queue", false),
                                   model::queue_new("Synchronization queue", true)};
  for (std::size_t i = 0; i < count; i += 3)
    queues[0].items.push_back(i + 1);
  return queues;
}

// The running downloads move on, as a progress poll makes them.
inline void progress(std::vector<model::Item>& items, int step) {
  for (auto& item : items)
    if (item.runtime.task) {
      item.downloaded += 4096;
      // Speeds stay from 1000 to 5999 and change with each step: id 101 at step 2 gives 1313 + 14,
      // so 2327.
      item.runtime.speed = 1000.0 + static_cast<double>((item.id * 13 + step * 7) % 5000);
    }
}

} // namespace tov::bench
