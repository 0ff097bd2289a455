/*
 * Collects the characters queued in a frame, joins them into a search text kept in the caller's
 * TypeAheadMemory, and finds the item which that text selects. The joined text goes on to
 * type_ahead_match, whose items must already be in lower case, since it compares bytes as they
 * are.
 */
#include "app/winui/type_ahead.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "base/text_case.hpp"
#include "base/white_space.hpp"

namespace tov::winui {

std::string typed_this_frame() {
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyAlt || io.KeyCtrl || io.KeySuper)
    return {};
  std::string typed;
  for (ImWchar c : io.InputQueueCharacters) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      continue;
    char utf8[5] = {};
    typed += ImTextCharToUtf8(utf8, c);
  }
  return typed;
}

const std::string& type_ahead_text(TypeAheadMemory& memory, std::string_view typed, double now) {
  if (now - memory.time > k_type_ahead_seconds)
    memory.text.clear();
  memory.text += text::lower(typed);
  memory.time = now;
  return memory.text;
}

std::optional<std::string> type_ahead_search(TypeAheadMemory& memory, std::string_view typed, double now) {
  // The same limit as in type_ahead_text: a search that counts as running here is joined there,
  // never cleared, so its leading space stays.
  const bool running = !memory.text.empty() && now - memory.time <= k_type_ahead_seconds;
  if (!running)
    typed = text::trim(typed).empty() ? std::string_view() : typed.substr(typed.find_first_not_of(" \t"));
  if (typed.empty())
    return std::nullopt;
  return type_ahead_text(memory, typed, now);
}

std::optional<std::size_t> type_ahead_match(std::span<const std::string> shown,
                                            std::optional<std::size_t> current, std::string_view typed) {
  if (shown.empty() || typed.empty())
    return std::nullopt;
  // One letter, or the same letter again: cycle from the next item.
  std::size_t first_length = 1;
  // Steps over UTF-8 continuation bytes, so that "é", two bytes long, counts as one letter.
  while (first_length < typed.size() && (static_cast<unsigned char>(typed[first_length]) & 0xC0) == 0x80)
    ++first_length;
  const std::string_view first = typed.substr(0, first_length);
  bool repeated = true;
  for (std::size_t at = 0; at < typed.size(); at += first.size())
    if (typed.substr(at, first.size()) != first) {
      repeated = false;
      break;
    }
  const std::string_view needle = repeated ? first : typed;
  const std::size_t len = shown.size();
  // A longer text starts at the current item itself, which stays selected while it still matches.
  // One past the last item wraps to the first through the modulo below.
  const std::size_t start = !current ? 0 : repeated ? *current + 1 : *current;
  for (std::size_t i = 0; i < len; ++i) {
    const std::size_t index = (start + i) % len;
    if (shown[index].starts_with(needle))
      return index;
  }
  return std::nullopt;
}

} // namespace tov::winui
