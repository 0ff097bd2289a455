/*
 * Holds the checksum window's state and decides what it shows and stores. A check moves through
 * three stages: no slot, a slot without an answer (running), and a slot with an answer.
 * `start_check` enters the second stage, `take_answer` the third, and `forget_check` returns to
 * the first. The text is parsed anew wherever a hash is needed, so the results always follow what
 * is typed.
 */
#include "app/dialogs/checksum/model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/app/app.hpp"
#include "app/model/item_log.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::checksum {
namespace {

// Takes the untranslated English text: the translation is looked up first and the algorithm's name
// filled in afterwards.
std::string with_algorithm(std::string_view english, verify::HashAlgo algo) {
  return i18n::format_named(i18n::tr(english), {{"algorithm", verify::display_name(algo)}});
}

} // namespace

std::string window_name(std::uint64_t id) {
  return fmt::format("checksum-{}", id);
}

ChecksumState first_state(const model::Item& item) {
  ChecksumState state{.id = item.id};
  if (item.checksum)
    state.text = verify::hash_text(*item.checksum);
  // Decided once, at the opening: a download that completes while its window is open keeps the
  // storing behaviour.
  if (item.status == model::DownloadStatus::complete)
    state.finished_file = item.dest;
  return state;
}

// The slot stays set after the answer came, so the slot alone does not mean that a check is
// running.
bool checking(const ChecksumState& state) {
  return state.slot.has_value() && !state.answer;
}

void take_answer(ChecksumState& state) {
  if (state.slot && !state.answer)
    state.answer = state.slot->take();
}

// Clears all three together. With `check` gone, `window_closed` cannot ask the forgotten check for
// a notice.
void forget_check(ChecksumState& state) {
  // A check still running answers into a slot nobody reads.
  state.check.reset();
  state.slot.reset();
  state.answer.reset();
}

// The order of the cases matters: the text is judged first, then the check, then what would happen
// next. Blank text gives an empty line, not an error.
StatusLine status_line(const ChecksumState& state) {
  const std::optional<verify::Hash> hash = verify::parse_checksum(state.text);
  if (!hash) {
    if (text::trim(state.text).empty())
      return {};
    return {std::string(i18n::tr("Not a checksum this can read")), Tone::bad};
  }
  if (state.slot) {
    if (!state.answer)
      return {std::string(i18n::tr("Checking...")), Tone::plain};
    // Tested before the bytes are read: `data` holds the error text when the file was unreadable
    // and the digest otherwise, and `std::get` throws on the wrong one.
    if (state.answer->unreadable)
      return {i18n::format_named(i18n::tr("Cannot read the file: {error}"),
                                 {{"error", std::get<std::string>(state.answer->data)}}),
              Tone::bad};
    if (std::get<std::vector<std::uint8_t>>(state.answer->data) == hash->value)
      return {with_algorithm("The file matches ({algorithm})", hash->algo), Tone::good};
    return {with_algorithm("The file does NOT match ({algorithm})", hash->algo), Tone::bad};
  }
  if (!state.finished_file)
    return {with_algorithm("{algorithm}: checked when the download finishes", hash->algo), Tone::plain};
  return {with_algorithm("{algorithm} checksum", hash->algo), Tone::plain};
}

// Labels the bytes with the algorithm of the current text, which holds because an edit forgets the
// answer.
std::optional<verify::Hash> file_checksum(const ChecksumState& state) {
  const std::optional<verify::Hash> hash = verify::parse_checksum(state.text);
  if (!hash || !state.answer || state.answer->unreadable)
    return std::nullopt;
  const auto& got = std::get<std::vector<std::uint8_t>>(state.answer->data);
  if (got == hash->value)
    return std::nullopt;
  return verify::Hash{hash->algo, got};
}

bool start_check(app::App& app, ChecksumState& state) {
  const std::optional<verify::Hash> hash = verify::parse_checksum(state.text);
  if (!hash || !state.finished_file || checking(state))
    return false;
  forget_check(state);
  app::ChecksumCheck check{.file = *state.finished_file, .expected = hash->value, .algo = hash->algo};
  app::ResultSlot<app::ChecksumAnswer> slot;
  // Copied before the move below; the copy is how `window_closed` later reaches the check's report
  // flag.
  state.check = check;
  state.slot = slot;
  if (app::start_checksum_check(app, std::move(check), slot))
    return true;
  // An answer made here ends the running stage, so the status line reads "Cannot read the file: no
  // worker could start" and Verify can be pressed again.
  state.answer = app::ChecksumAnswer{true, std::string(i18n::tr("no worker could start"))};
  return false;
}

// Does nothing when the download has been removed meanwhile.
void store_checksum(app::App& app, std::uint64_t id, const verify::Hash& hash) {
  model::Item* item = app.find(id);
  if (!item)
    return;
  item->checksum = hash;
  model::item_log(*item, with_algorithm("Expected checksum set ({algorithm})", hash.algo));
  app.list_dirty = true;
}

std::optional<verify::Hash> checksum_kept_on_close(const ChecksumState& state) {
  // Editing the text forgets the check, so a check here is one of this text.
  if (!state.slot)
    return std::nullopt;
  return verify::parse_checksum(state.text);
}

// Only a running check is asked for a notice; an answer already taken has been shown in the
// window.
void window_closed(ChecksumState& state) {
  if (checking(state) && state.check)
    state.check->report->store(true);
}

} // namespace tov::dialogs::checksum
