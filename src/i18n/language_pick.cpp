/*
 * Turns a search text and one frame's input into the rows to show, the new selection and scroll
 * offset, and the decision to stay open, accept or cancel. An open function makes the
 * LanguagePickState, which frame_step then changes frame by frame; the rows are rebuilt from the
 * search in each call, so row numbers hold for that frame's list only. Selections are views into
 * the constant language table, not into the caller's strings. row_texts and row_accessible_name
 * then word a single row.
 */
#include "i18n/language_pick.hpp"

#include <algorithm>
#include <cmath>

#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::langpick {
namespace {

// Swaps the caller's view for the table's own code, so the entry outlives the string passed in;
// open_at_first_start passes a temporary. An unknown code becomes none, which is also the value of
// the system row.
Entry offered_code(std::optional<std::string_view> code) {
  if (!code)
    return std::nullopt;
  const auto info = i18n::language_info(*code);
  return info ? Entry(info->code) : std::nullopt;
}

// Entries compare by content, and none equals none, so the system row is found like any other.
std::optional<std::size_t> position_of(const std::vector<Entry>& entries, const Entry& entry) {
  const auto it = std::find(entries.begin(), entries.end(), entry);
  return it == entries.end() ? std::nullopt : std::optional(static_cast<std::size_t>(it - entries.begin()));
}

// With 20 entries and 13 visible rows the largest offset is 7. The test keeps the unsigned
// subtraction from wrapping when the list is shorter than the view.
std::size_t max_scroll(std::size_t count) {
  return count > visible_rows ? count - visible_rows : 0;
}

void clamp_scroll(LanguagePickState& pick, std::size_t count) {
  pick.scroll = std::clamp(pick.scroll, 0.0f, static_cast<float>(max_scroll(count)));
}

// The offset that shows row `index`, moving as little as needed.
void scroll_into_view(LanguagePickState& pick, std::size_t index) {
  // With scroll 0, row 15 lies below the view and gives 15 - 12 = 3, so rows 3 to 15 show. A row
  // already in view changes nothing.
  if (static_cast<float>(index) < pick.scroll)
    pick.scroll = static_cast<float>(index);
  else if (static_cast<float>(index) >= pick.scroll + visible_rows)
    pick.scroll = static_cast<float>(index - (visible_rows - 1));
}

// The row a key moves the selection to, none when no key was pressed.
std::optional<std::size_t> key_target(const Keys& keys, std::size_t current, std::size_t count) {
  // Needs a count of at least 1, or the subtraction wraps; frame_step calls this only for a filled
  // list.
  const std::size_t last = count - 1;
  if (keys.ctrl_home)
    return 0;
  if (keys.ctrl_end)
    return last;
  if (keys.up)
    return current == 0 ? 0 : current - 1;
  if (keys.down)
    return std::min(current + 1, last);
  // Page Up from row 5 stops at 0 and from row 20 reaches 7; the comparison comes first because
  // the indices are unsigned.
  if (keys.page_up)
    return current < visible_rows ? 0 : current - visible_rows;
  if (keys.page_down)
    return std::min(current + visible_rows, last);
  return std::nullopt;
}

std::string isolated(char32_t initiator, std::string_view text) {
  return i18n::isolate_bidi(initiator, text);
}

} // namespace

LanguagePickState open_from_menu(std::optional<std::string_view> settings_language) {
  LanguagePickState pick;
  pick.selected = offered_code(settings_language);
  return pick;
}

std::string first_start_language(std::optional<std::string_view> settings_language) {
  if (settings_language && !settings_language->empty())
    return std::string(*settings_language);
  // An empty setting counts as no setting. The result is not checked against the table here.
  return std::string(i18n::default_language_code());
}

LanguagePickState open_at_first_start(std::optional<std::string_view> settings_language) {
  LanguagePickState pick;
  pick.first_start = true;
  pick.selected = offered_code(first_start_language(settings_language));
  // The list has no system row at a first start, so a selection of none would match no row.
  if (!pick.selected)
    pick.selected = i18n::language_infos().front().code;
  return pick;
}

std::string normalize_query(std::string_view search) {
  // A search of blanks only becomes empty and so shows the full list again.
  return text::lower(text::trim(search));
}

// The query must already be lower case. "de" keeps German through "deutsch" and also Dutch through
// "nederlands".
bool language_matches(const i18n::LanguageInfo& info, std::string_view query) {
  return query.empty() || text::lower(info.native_name).contains(query) ||
         text::lower(info.english_name).contains(query) || info.code.contains(query);
}

std::vector<i18n::LanguageInfo> matching_languages(const i18n::TranslationState& state,
                                                   std::string_view query) {
  std::vector<std::string_view> candidates;
  // Starts past English and "pseudo"; English is put in front after the sort, and "pseudo" stays
  // out.
  for (std::size_t i = 2; i < state.size(); ++i)
    if (state.entry(i)->embedded())
      candidates.push_back(state.entry(i)->code());
  std::sort(candidates.begin(), candidates.end());
  candidates.insert(candidates.begin(), state.entry(i18n::english_index)->code());

  std::vector<i18n::LanguageInfo> kept;
  for (std::string_view code : candidates) {
    const auto info = i18n::language_info(code);
    if (!info)
      continue;
    if (language_matches(*info, query))
      kept.push_back(*info);
  }
  // This order replaces the one by code, so English ends up among the others, after Danish and
  // before German. Being stable, the sort leaves rows with equal English names in code order.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.english_name < b.english_name; });
  return kept;
}

std::vector<Entry> list_entries(const i18n::TranslationState& state, const LanguagePickState& pick) {
  const std::string query = normalize_query(pick.search);
  std::vector<Entry> entries;
  if (query.empty() && !pick.first_start)
    entries.emplace_back(std::nullopt);
  for (const i18n::LanguageInfo& info : matching_languages(state, query))
    entries.emplace_back(info.code);
  return entries;
}

FrameResult frame_step(const i18n::TranslationState& state, LanguagePickState& pick,
                       const FrameInput& input) {
  FrameResult result;
  result.entries = list_entries(state, pick);
  const std::vector<Entry>& entries = result.entries;
  const std::size_t count = entries.size();

  std::optional<std::size_t> selected = position_of(entries, pick.selected);
  // When the search filters the selection out, the first row takes over for good. An empty list
  // leaves pick.selected alone, so it can return once the search matches it again.
  if (count > 0 && !selected) {
    pick.selected = entries.front();
    selected = 0;
  }
  if (count > 0) {
    if (const auto target = key_target(input.keys, *selected, count)) {
      selected = *target;
      pick.selected = entries[*target];
      scroll_into_view(pick, *target);
    }
  }
  // Needed even without a key, as the list may have shrunk: an offset of 30 with 5 matches left
  // drops to 0.
  clamp_scroll(pick, count);
  if (input.wheel_rows != 0) {
    pick.scroll += input.wheel_rows;
    clamp_scroll(pick, count);
  }

  bool accepted = false;
  // The double click is handled last, so its row wins if both are set. Rows past the end of the
  // list are ignored and cannot accept.
  for (auto [row, accepts] :
       {std::pair{input.clicked_row, false}, std::pair{input.double_clicked_row, true}}) {
    if (row && *row < count) {
      pick.selected = entries[*row];
      accepted = accepted || accepts;
    }
  }
  if (input.scroll_request && *input.scroll_request < count) {
    const float i = static_cast<float>(*input.scroll_request);
    // Meant for a row outside the view: one above goes to the top, any other to the bottom, so row
    // 20 from offset 0 gives 8.
    pick.scroll = i < pick.scroll ? i : std::max(0.0f, i - static_cast<float>(visible_rows - 1));
    clamp_scroll(pick, count);
  }

  // Accepting wins over cancelling in the same frame. With an empty list Enter and OK do nothing,
  // but cancelling still works.
  if (count > 0 && (input.ok_clicked || input.enter || accepted))
    result.outcome = {OutcomeKind::chosen, pick.selected};
  else if (input.cancel_clicked || input.escape)
    result.outcome = {OutcomeKind::cancelled, std::nullopt};
  return result;
}

RowTexts row_texts(Entry entry, std::string_view system_code) {
  if (!entry) {
    if (const auto info = i18n::language_info(system_code))
      return {
          i18n::format_named(i18n::tr("Windows' language ({language})"), {{"language", info->native_name}}),
          {}};
    return {std::string(i18n::tr("Windows' language")), {}};
  }
  const auto info = i18n::language_info(*entry);
  if (!info)
    return {std::string(*entry), {}};
  RowTexts texts{isolated(i18n::first_strong_isolate, info->native_name), {}};
  // Afrikaans and Filipino have the same name in both columns, so their side text stays empty.
  if (info->english_name != info->native_name)
    texts.side = isolated(i18n::left_to_right_isolate, info->english_name);
  return texts;
}

std::string row_accessible_name(const RowTexts& texts) {
  return texts.side.empty() ? texts.main : texts.main + ", " + texts.side;
}

} // namespace tov::langpick
