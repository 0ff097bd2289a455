#include "app/icons/fileicons.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "app/icons/builtin_files.hpp"
#include "app/icons/icon_theme.hpp"
#include "app/icons/mime.hpp"
#include "app/icons/themeicons.hpp"
#include "app/theme/theme.hpp"
#include "platform/small_file.hpp"

namespace tov::fileicons {

namespace {

// Icon files are small; a larger one is not read at all.
constexpr std::uintmax_t k_max_icon_file = 4u << 20;

std::vector<std::string> system_names(const FileIconKey& key) {
  if (std::holds_alternative<FolderKey>(key))
    return {"folder"};
  if (std::holds_alternative<FolderOpenKey>(key))
    return {"folder-open", "folder"};
  if (auto* ext = std::get_if<Extension>(&key))
    return mime_icon_names(mime_type_for_name("file." + ext->text));
  return mime_icon_names("application/octet-stream");
}

std::size_t cost(const FileIconState& state) {
  auto* pixels = std::get_if<icons::Pixels>(&state);
  return pixels && *pixels ? (*pixels)->rgba.size() : 0;
}

float snap(float v, float ppp) {
  return std::round(v * ppp) / ppp;
}

} // namespace

std::optional<std::filesystem::path> system_icon_file(const FileIconKey& key, std::uint32_t px) {
  // Never destroyed: the file-icon worker may still look an icon up while the
  // program's statics are being torn down at exit.
  static const IconThemeLookup& lookup = *new IconThemeLookup(IconThemeLookup::system());
  std::vector<std::string> names = system_names(key);
  return lookup.find(names, px);
}

std::optional<icons::Pixels> load_system_icon(const FileIconKey& key, std::uint32_t px) {
  const char* off = std::getenv("TOV_SYSTEM_ICONS");
  if (off && std::string_view(off) == "0")
    return std::nullopt;
  auto file = system_icon_file(key, px);
  if (!file)
    return std::nullopt;
  auto bytes = platform::read_small_file(*file, k_max_icon_file);
  if (!bytes)
    return std::nullopt;
  auto image =
      icons::render_source({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, px, px);
  if (!image)
    return std::nullopt;
  return std::make_shared<const icons::Image>(std::move(*image));
}

namespace {

// Each cache starts its generations far from every other's, so that an
// answer kept for one cache is never taken for another's.
std::uint64_t first_generation() {
  static std::atomic<std::uint64_t> caches = 0;
  return (caches.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
}

} // namespace

FileIconCache::FileIconCache(Limits limits, SystemIconLoader loader)
    : limits_(limits), loader_(std::move(loader)), generation_(first_generation()) {}

FileIconCache::~FileIconCache() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable())
    worker_.join();
}

bool FileIconCache::make_room_locked() {
  // Oldest answered entries go first; pending ones wait for their answer.
  for (auto it = order_.begin();
       it != order_.end() && (map_.size() >= limits_.max_entries || held_ > limits_.max_bytes);) {
    auto slot = map_.find(*it);
    if (std::holds_alternative<Pending>(slot->second)) {
      ++it;
      continue;
    }
    held_ -= cost(slot->second);
    map_.erase(slot);
    generation_.fetch_add(1, std::memory_order_release);
    it = order_.erase(it);
  }
  return map_.size() < limits_.max_entries;
}

std::optional<icons::Pixels> FileIconCache::lookup(const FileIconKey& key, std::uint32_t px,
                                                   std::function<void()> repaint) {
  std::lock_guard lock(mutex_);
  Key wanted{key, px};
  auto it = map_.find(wanted);
  if (it != map_.end()) {
    if (auto* pixels = std::get_if<icons::Pixels>(&it->second))
      return *pixels;
    if (std::holds_alternative<Failed>(it->second))
      return std::nullopt;
  } else if (make_room_locked()) {
    map_.emplace(wanted, Pending{});
    generation_.fetch_add(1, std::memory_order_release);
    order_.push_back(wanted);
    if (!worker_.joinable() && !worker_failed_) {
      try {
        worker_ = std::thread([this] { run(); });
        pthread_setname_np(worker_.native_handle(), "file icons");
      } catch (const std::system_error&) {
        worker_failed_ = true; // requests stay Pending; the built-in picture stands in
      }
    }
    if (!worker_failed_) {
      queue_.push_back({key, px, std::move(repaint)});
      wake_.notify_one();
    }
  }
  // Meanwhile: the same key at the nearest ready size.
  std::optional<icons::Pixels> nearest;
  std::uint32_t best = UINT32_MAX;
  for (const auto& [k, state] : map_) {
    auto* pixels = std::get_if<icons::Pixels>(&state);
    if (!pixels || !(k.key == key))
      continue;
    std::uint32_t d = k.px > px ? k.px - px : px - k.px;
    if (d < best) {
      best = d;
      nearest = *pixels;
    }
  }
  return nearest;
}

void FileIconCache::store(const Key& key, FileIconState state) {
  std::lock_guard lock(mutex_);
  auto it = map_.find(key);
  if (it == map_.end() || !std::holds_alternative<Pending>(it->second))
    return;
  held_ += cost(state);
  it->second = std::move(state);
  generation_.fetch_add(1, std::memory_order_release);
  make_room_locked();
}

void FileIconCache::run() {
  for (;;) {
    FileIconRequest request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (closing_)
        return;
      request = std::move(queue_.front());
      queue_.pop_front();
    }
    auto pixels = loader_(request.key, request.px);
    store(Key{request.key, request.px}, pixels ? FileIconState(*pixels) : FileIconState(Failed{}));
    if (request.repaint)
      request.repaint();
  }
}

std::size_t FileIconCache::entries() const {
  std::lock_guard lock(mutex_);
  return map_.size();
}

std::size_t FileIconCache::bytes_held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::optional<FileIconState> FileIconCache::state(const FileIconKey& key, std::uint32_t px) const {
  std::lock_guard lock(mutex_);
  auto it = map_.find(Key{key, px});
  if (it == map_.end())
    return std::nullopt;
  return it->second;
}

FileIconCache& file_icon_cache() {
  static FileIconCache cache(FileIconCache::Limits{}, load_system_icon);
  return cache;
}

void paint_source(themeicons::Painter& painter, const themeicons::ImageSource& source,
                  themeicons::Rect rect) {
  painter.draw_image(source, rect, theme::k_white);
}

namespace {

// The painting thread's copy of the cache's answers for the subjects it drew
// lately, kept while the cache's generation stays: a list repainting the same
// rows neither parses their names nor takes the cache's lock again.
struct KeptAnswer {
  FileIconKey key;
  bool asked = false; // the cache was asked (not when the theme's set drew it)
  std::optional<icons::Pixels> pixels = std::nullopt;
};
struct KeptAnswers {
  std::uint64_t generation = 0;
  std::unordered_map<std::string, KeptAnswer> by_subject; // subject and size, as text
};
constexpr std::size_t k_kept_answers = 512;

std::string kept_name(const FileIconSubject& subject, std::uint32_t px) {
  std::string name(reinterpret_cast<const char*>(&px), sizeof px);
  name += static_cast<char>(subject.index());
  if (const auto* file = std::get_if<File>(&subject))
    name += file->name;
  return name;
}

} // namespace

void paint_file_icon(themeicons::Painter& painter, const FileIconSubject& subject, themeicons::Rect rect,
                     FileIconCache& cache) {
  float ppp = painter.pixels_per_point();
  rect = {snap(rect.left, ppp), snap(rect.top, ppp), snap(rect.right, ppp), snap(rect.bottom, ppp)};
  float width = std::round(rect.width() * ppp);
  auto px = std::uint32_t(std::clamp(std::isnan(width) ? 1.0f : width, 1.0f, 512.0f));

  thread_local KeptAnswers kept;
  // NOTE: read before the lookup, so that an answer stored meanwhile moves
  // the generation past the one the kept answer is filed under.
  const std::uint64_t generation = cache.generation();
  if (kept.generation != generation || kept.by_subject.size() >= k_kept_answers) {
    kept.by_subject.clear();
    kept.generation = generation;
  }
  std::string name = kept_name(subject, px);
  auto found = kept.by_subject.find(name);
  if (found == kept.by_subject.end())
    found = kept.by_subject.emplace(std::move(name), KeptAnswer{icon_key(subject)}).first;
  KeptAnswer& answer = found->second;

  if (theme::current().icon_set && themeicons::paint_icon(painter, theme_icon_id(answer.key), rect))
    return;
  if (!answer.asked) {
    answer.pixels = cache.lookup(answer.key, px, painter.repaint_handle());
    answer.asked = true;
  }
  if (answer.pixels)
    painter.draw_pixels(**answer.pixels, rect);
  else
    paint_source(painter, builtin_file_icon(icon_name(answer.key), px), rect);
}

} // namespace tov::fileicons

namespace tov::themeicons {

void paint_icon_mirrored(Painter& painter, const fileicons::FileIconSubject& subject, float x, float y,
                         float size) {
  Rect rect{x, y, x + size, y + size};
  if (auto axis = painter.mirror_axis()) {
    rect.left = *axis - (x + size);
    rect.right = *axis - x;
  }
  fileicons::paint_file_icon(painter, subject, rect);
}

} // namespace tov::themeicons
