/*
 * Decides from the caller's clock when a changed list is due for saving, and turns a failed save
 * into a notice unless its text is still remembered from the last one.
 */
#include "app/store/save_cadence.hpp"

#include "i18n/placeholder.hpp"

namespace tov::store {

void SaveCadence::note_secret_changes(std::uint64_t count) {
  if (secret_count_ && *secret_count_ != count)
    marked_ = true;
  secret_count_ = count;
}

bool SaveCadence::due(Clock::time_point now, bool downloads_running) {
  const auto since = now - last_handoff_;
  if (downloads_running && since > k_progress_gap)
    marked_ = true;
  // A mark set too early is kept, not dropped: a change 0.4 s after the last hand-off goes out at
  // the first call past 1 s.
  if (!marked_ || since <= k_least_gap)
    return false;
  marked_ = false;
  last_handoff_ = now;
  return true;
}

std::optional<std::string> SaveNotices::take(const SaveOutcome& outcome, const model::UiLanguage& language) {
  if (std::holds_alternative<Saved>(outcome)) {
    remembered_.reset();
    return std::nullopt;
  }
  if (const auto* failed = std::get_if<SaveFailed>(&outcome))
    return take_failure(failed->text, language);
  // Other outcomes give no notice and leave the remembered text as it was.
  return std::nullopt;
}

std::optional<std::string> SaveNotices::take_failure(std::string text, const model::UiLanguage& language) {
  if (remembered_ == text)
    return std::nullopt;
  std::string notice = i18n::format_named(
      language.tr("The download list could not be saved: {error}. Changes are kept while TOV runs."),
      {{"error", text}});
  remembered_ = std::move(text);
  return notice;
}

} // namespace tov::store
