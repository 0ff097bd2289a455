#pragma once
// File-type pictures: from the theme's icon set when it names one, else the
// desktop's icon theme by MIME type (fetched by one worker thread, "file
// icons", into a bounded cache), else a built-in picture. Painting never
// waits for the worker: until its answer a nearby ready size or the built-in
// picture stands in.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <variant>

#include "app/icons/filekey.hpp"
#include "app/icons/painter.hpp"
#include "app/icons/raster.hpp"

namespace tov::fileicons {

struct Pending {};
struct Failed {};
using FileIconState = std::variant<Pending, Failed, icons::Pixels>;

struct FileIconRequest {
  FileIconKey key;
  std::uint32_t px = 0;
  std::function<void()> repaint; // asks the window for a new frame; any thread
};

// Answers a request on the worker thread: the picture at exactly px pixels,
// or nothing when the system has none.
using SystemIconLoader = std::function<std::optional<icons::Pixels>(const FileIconKey&, std::uint32_t px)>;

// The desktop's picture for a key: its MIME type's icon names looked up in the
// icon theme, the file decoded (with the size cap) at px pixels. Nothing when
// TOV_SYSTEM_ICONS is exactly "0".
std::optional<icons::Pixels> load_system_icon(const FileIconKey& key, std::uint32_t px);

// The file the icon theme has for a key, without decoding it.
std::optional<std::filesystem::path> system_icon_file(const FileIconKey& key, std::uint32_t px);

class FileIconCache {
public:
  struct Limits {
    std::size_t max_entries = 1024;
    std::size_t max_bytes = 32u << 20; // decoded pixels held
  };
  FileIconCache(Limits limits, SystemIconLoader loader);
  ~FileIconCache(); // closes the queue and joins the worker

  // What to paint now for (key, px): a ready picture (maybe of another size),
  // or nothing for the built-in one. Queues a request on the first miss.
  std::optional<icons::Pixels> lookup(const FileIconKey& key, std::uint32_t px,
                                      std::function<void()> repaint);

  // Grows with every change of what lookup answers (an entry added, answered
  // or dropped); read without the lock, so that painters may keep answers
  // while it stays. Unique across caches, the first value included.
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

  std::size_t entries() const;
  std::size_t bytes_held() const;
  // The state stored under (key, px), if any.
  std::optional<FileIconState> state(const FileIconKey& key, std::uint32_t px) const;

private:
  struct Key {
    FileIconKey key;
    std::uint32_t px;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept { return FileIconKeyHash{}(k.key) * 1031 + k.px; }
  };
  void run();
  void store(const Key& key, FileIconState state);
  bool make_room_locked();

  const Limits limits_;
  SystemIconLoader loader_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::unordered_map<Key, FileIconState, KeyHash> map_;
  std::deque<Key> order_; // insertion order, for eviction
  std::size_t held_ = 0;
  std::deque<FileIconRequest> queue_;
  bool closing_ = false;
  bool worker_failed_ = false;
  std::thread worker_;
  std::atomic<std::uint64_t> generation_;
};

// The process-wide cache, with the system loader.
FileIconCache& file_icon_cache();

// Paints the subject's picture into the rectangle (points).
void paint_file_icon(themeicons::Painter& painter, const FileIconSubject& subject, themeicons::Rect rect,
                     FileIconCache& cache = file_icon_cache());

// Has the loaders draw `source` over the rectangle, untinted.
void paint_source(themeicons::Painter& painter, const themeicons::ImageSource& source, themeicons::Rect rect);

} // namespace tov::fileicons

namespace tov::themeicons {

// The form most callers use: a square at (x, y); inside a right-to-left
// region it moves to its mirrored place and keeps its own orientation.
void paint_icon_mirrored(Painter& painter, const fileicons::FileIconSubject& subject, float x, float y,
                         float size);

} // namespace tov::themeicons
