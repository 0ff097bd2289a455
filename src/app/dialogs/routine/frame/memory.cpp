/*
 * Keeps three per-thread maps keyed by dialog name: the records, the opening counters and the
 * extra heights. The two plain readers give 0 for an unknown name without adding it, while the
 * other named accessors create the entry. A changed extra height asks for a frame at once; an
 * unchanged one asks for nothing, so a body may repeat its wish every frame.
 */
#include "app/dialogs/routine/frame/memory.hpp"

#include <cmath>
#include <map>
#include <string>

#include "app/host/frame_request.hpp"

namespace tov::dialogs {
namespace {

struct Table {
  std::map<std::string, DialogMemory, std::less<>> records;
  std::map<std::string, std::uint64_t, std::less<>> openings;
  std::map<std::string, float, std::less<>> grow;
};

Table& table() {
  thread_local Table kept;
  return kept;
}

// The key string is built just for a missing name. Map nodes do not move, so the reference
// outlives later insertions, but not the table being emptied.
template <class Map> auto& entry(Map& map, std::string_view name) {
  auto at = map.find(name);
  if (at == map.end())
    at = map.emplace(std::string(name), typename Map::mapped_type{}).first;
  return at->second;
}

} // namespace

DialogMemory& dialog_memory(std::string_view name) {
  return entry(table().records, name);
}

std::uint64_t dialog_opening(std::string_view name) {
  auto& openings = table().openings;
  auto at = openings.find(name);
  return at == openings.end() ? 0 : at->second;
}

void raise_dialog_opening(std::string_view name) {
  ++entry(table().openings, name);
}

float extra_height(std::string_view name) {
  auto& grow = table().grow;
  auto at = grow.find(name);
  return at == grow.end() ? 0 : at->second;
}

void set_extra_height(std::string_view name, float height) {
  const float value = std::ceil(std::max(height, 0.0F));
  float& kept = entry(table().grow, name);
  if (kept != value) {
    kept = value;
    winui::request_frame_within(std::chrono::milliseconds(0));
  }
}

// Five lines over a base of three give 2 x 13 = 26 points. The comparison comes first because the
// unsigned difference would wrap.
void set_extra_lines(std::string_view name, std::uint64_t lines, std::uint64_t base_lines) {
  const float value = lines > base_lines ? float(lines - base_lines) * 13.0F : 0.0F;
  float& kept = entry(table().grow, name);
  if (kept != value) {
    kept = value;
    winui::request_frame_within(std::chrono::milliseconds(0));
  }
}

void forget_all_dialog_memory() {
  table() = {};
}

} // namespace tov::dialogs
