/*
 * Collects the names already in use and checks a typed name against them, stopping at the first
 * match.
 */
#include "app/dialogs/queue_name/model.hpp"

#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {

std::vector<std::string> taken_queue_names(std::span<const model::Queue> queues) {
  std::vector<std::string> taken;
  for (const model::Queue& queue : queues) {
    taken.push_back(queue.name);
    taken.emplace_back(i18n::tr(queue.name));
  }
  return taken;
}

// The returned view points at a string literal, so it outlives both arguments.
std::optional<std::string_view> queue_name_error(std::string_view name, std::span<const std::string> taken) {
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty())
    return "Type the queue's name";
  // With "Main" taken, " main " is trimmed and lowered to "main" and so refused.
  const std::string typed = text::lower(trimmed);
  for (const std::string& other : taken)
    if (text::lower(other) == typed)
      return "There is already a queue with this name";
  return std::nullopt;
}

} // namespace tov::dialogs
