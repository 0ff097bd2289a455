#include "engine/download/reserved_paths.hpp"

#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace tov::naming {
namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_set<std::string> paths;
};

Registry& registry() {
  // Never destroyed: claims held by objects that outlive main's return must
  // still find it.
  static auto* instance = new Registry;
  return *instance;
}

} // namespace

std::string path_key(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path whole = path.is_relative() ? std::filesystem::current_path(ec) / path : path;
  const std::string_view text = (ec ? path : whole).native();
  std::string key;
  if (!text.empty() && text.front() == '/')
    key += '/';
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('/', pos);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view part = text.substr(pos, end - pos);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != '/')
        key += '/';
      key += part;
    }
    pos = end + 1;
  }
  return key;
}

PathClaim& PathClaim::operator=(PathClaim&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

PathClaim::~PathClaim() {
  release();
}

void PathClaim::release() {
  if (!held_)
    return;
  held_ = false;
  const std::string key = path_key(path_);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.paths.erase(key);
}

std::optional<PathClaim> reserve_path(const std::filesystem::path& path) {
  std::string key = path_key(path);
  auto& r = registry();
  {
    std::lock_guard lock(r.mutex);
    if (!r.paths.insert(std::move(key)).second)
      return std::nullopt;
  }
  return PathClaim(path);
}

bool is_reserved(const std::filesystem::path& path) {
  const std::string key = path_key(path);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.paths.contains(key);
}

void release_path(PathClaim claim) {
  (void)claim; // its end releases the path
}

} // namespace tov::naming
