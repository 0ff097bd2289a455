/*
 * Holds the last stamp noted for each list path under one mutex, and compares a given stamp with
 * it.
 */
#include "app/store/known_lists.hpp"

#include <map>
#include <mutex>

namespace tov::store {
namespace {

std::mutex g_known_mutex;
std::map<std::filesystem::path, platform::FileStamp> g_known; // one version per list path

} // namespace

void note_known_list(const std::filesystem::path& list_path, const platform::FileStamp& stamp) {
  std::lock_guard lock(g_known_mutex);
  // Replaces the path's earlier stamp, which from then on is no longer known.
  g_known.insert_or_assign(list_path, stamp);
}

bool is_known_list(const std::filesystem::path& list_path, const platform::FileStamp& stamp) {
  std::lock_guard lock(g_known_mutex);
  auto found = g_known.find(list_path);
  return found != g_known.end() && found->second == stamp;
}

} // namespace tov::store
