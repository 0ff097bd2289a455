/*
 * Two of these functions pick the items with a running task, for the tooltip and for the submenu;
 * the third turns a file name into a menu entry. They keep no state, and the submenu's list holds
 * raw names that still need download_entry_text.
 */
#include "app/core/desktop/tray_summary.hpp"

#include "app/model/amount_text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::tray {
namespace {

constexpr std::size_t k_entry_characters = 48;

// The length of the UTF-8 sequence that starts with `lead`; a stray
// continuation byte counts as one character of its own.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0)
    return 4;
  if (lead >= 0xE0)
    return 3;
  if (lead >= 0xC0)
    return 2;
  return 1;
}

} // namespace

std::optional<std::string> tooltip_text(const std::vector<model::Item>& items) {
  std::uint64_t count = 0;
  // -0.0 is the neutral start of a floating-point sum: adding any speed to it gives exactly that
  // speed.
  double total = -0.0;
  for (const model::Item& item : items)
    if (item.runtime.task) {
      ++count;
      total += item.runtime.speed;
    }
  if (count == 0)
    return std::nullopt;
  const std::string count_text = i18n::tr_plural(count, "{n} downloading", "{n} downloading");
  const std::string speed_text = model::format_speed(total);
  return i18n::format_named(i18n::tr("{count}, {speed}"), {{"count", count_text}, {"speed", speed_text}});
}

std::vector<std::pair<std::uint64_t, std::string>> running_downloads(const std::vector<model::Item>& items) {
  std::vector<std::pair<std::uint64_t, std::string>> running;
  for (const model::Item& item : items)
    if (item.runtime.task)
      running.emplace_back(item.id, item.file_name);
  return running;
}

std::string download_entry_text(std::string_view file_name) {
  std::size_t at = 0;
  std::size_t characters = 0;
  while (at < file_name.size() && characters < k_entry_characters) {
    // Stepping by whole sequences keeps the cut from splitting a character; the min stops a
    // sequence broken off at the name's end from running past it.
    at = std::min(file_name.size(), at + sequence_length(static_cast<unsigned char>(file_name[at])));
    ++characters;
  }
  std::string cut(file_name.substr(0, at));
  if (at < file_name.size())
    cut += "\u2026";
  std::string text;
  // Doubling comes after the cut, so "&" counts once towards the 48 and a pair is never split.
  for (char c : cut) {
    text += c;
    if (c == '&')
      text += '&';
  }
  return text;
}

} // namespace tov::tray
