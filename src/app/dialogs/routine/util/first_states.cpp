/*
 * Builds the starting contents of the new-address and speed-limiter windows.
 * address_from_clipboard only fetches the text and leaves the decision to address_from_text, which
 * can therefore be run on any text without a clipboard. The speed settings' numbers become decimal
 * text because their fields are edited as text.
 */
#include "app/dialogs/routine/util/first_states.hpp"

#include "app/core/actions/address_list.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "engine/download/job.hpp"

namespace tov::dialogs {

AddUrlState address_from_text(std::optional<std::string_view> clipboard,
                              std::span<const std::string> history) {
  AddUrlState state;
  const std::string_view trimmed = text::trim(clipboard.value_or(std::string_view()));
  // Magnet links are named apart from the supported schemes. A text with several addresses leaves
  // the field empty.
  if (auto parsed = url::Url::parse(trimmed);
      parsed && (download::scheme_supported(*parsed) || parsed->scheme() == "magnet") &&
      !app::holds_several_addresses(trimmed))
    state.address = std::string(trimmed); // as copied, not the parser's form
  state.history.assign(history.begin(), history.end());
  return state;
}

AddUrlState address_from_clipboard(std::span<const std::string> history) {
  const std::optional<std::string> clipboard = app::clipboard_text();
  // The view points into the local clipboard text, which lives until the call returns; the address
  // is copied before that.
  return address_from_text(clipboard ? std::optional<std::string_view>(*clipboard) : std::nullopt, history);
}

SpeedSettingsState speed_settings_state(const settings::Settings& settings) {
  return {.speed_limit_kb = std::to_string(settings.speed_limit_kb),
          .global_limit_kb = std::to_string(settings.global_limit_kb),
          .extra_height = 0,
          .limiter_on_startup = settings.limiter_on_startup,
          .global_limit_on = settings.global_limit_on,
          .global_only_active = settings.global_only_active};
}

} // namespace tov::dialogs
