/*
 * Shapes byte counts and paths for display, with size_text passing the model's text through
 * first_space_doubled.
 */
#include "app/dialogs/routine/util/utilities.hpp"

#include "app/model/amount_text.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {

std::string first_space_doubled(std::string text) {
  // A text without a space comes back unchanged.
  if (const auto space = text.find(' '); space != std::string::npos)
    text.insert(space, 1, ' ');
  return text;
}

std::string size_text(std::uint64_t bytes, const model::UiLanguage& language) {
  return first_space_doubled(model::format_size(bytes, language));
}

std::string path_line(std::string_view path) {
  return i18n::isolate_bidi(i18n::left_to_right_isolate, path);
}

} // namespace tov::dialogs
