/*
 * Keeps at most one claim on a path key at a time. ReservedPaths and the claims it hands out share
 * one locked table; reserve adds a key, and the end or reassignment of the PathClaim removes it.
 */
#include "engine/download/reserved_paths.hpp"

#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace tov::naming {

struct ClaimTable {
  std::mutex mutex;
  std::unordered_set<std::string> paths;
};

// Works on the text alone: /a//b/./c/ becomes /a/b/c, while .. stays and links are not followed.
// When the current directory cannot be read, a relative path stays relative.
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
  // A self-move must not release the claim it is meant to keep.
  if (this != &other) {
    release();
    table_ = std::move(other.table_);
    path_ = std::move(other.path_);
  }
  return *this;
}

PathClaim::~PathClaim() {
  release();
}

void PathClaim::release() {
  // Emptied first, so that a second call, or one on a claim whose table was moved away, does
  // nothing.
  auto table = std::move(table_);
  if (!table)
    return;
  const std::string key = path_key(path_);
  std::lock_guard lock(table->mutex);
  table->paths.erase(key);
}

ReservedPaths::ReservedPaths() : table_(std::make_shared<ClaimTable>()) {}

std::optional<PathClaim> ReservedPaths::reserve(const std::filesystem::path& path) {
  std::string key = path_key(path);
  {
    std::lock_guard lock(table_->mutex);
    if (!table_->paths.insert(std::move(key)).second)
      return std::nullopt;
  }
  return PathClaim(table_, path);
}

bool ReservedPaths::is_reserved(const std::filesystem::path& path) const {
  const std::string key = path_key(path);
  std::lock_guard lock(table_->mutex);
  return table_->paths.contains(key);
}

void release_path(PathClaim claim) {
  (void)claim; // its end releases the path
}

} // namespace tov::naming
