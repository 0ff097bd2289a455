/*
 * Changes the ticks of a listed playlist and builds the texts shown with it, all from one
 * PlaylistView and without drawing. Each change of the ticks also updates chosen_count, which the
 * texts and the question before a large download read instead of counting again. The third
 * button's label and its press test the same fields in the same order, running first and then more
 * to list, so a press does what the label says.
 */
#include "app/dialogs/video/list_model.hpp"

#include <algorithm>

#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::video {
namespace {

// U+2068 is the first strong isolate: a right-to-left title keeps its own direction and doesn't
// reorder the colon and counts after it.
std::string first_strong_isolated(std::string_view text) {
  return i18n::isolate_bidi(U'\u2068', text);
}

void count_chosen(playlistdlg::PlaylistView& view) {
  view.chosen_count = static_cast<std::uint64_t>(std::count(view.chosen.begin(), view.chosen.end(), true));
}

// False while the total is unknown, so callers may read *view.total once this is true.
bool listed_short(const playlistdlg::PlaylistView& view) {
  return view.total && view.entries.size() < *view.total;
}

} // namespace

// Ignores a row past the end and an unavailable entry. The count moves by one with the tick, which
// saves a recount; `chosen` must be as long as `entries`.
void toggle(playlistdlg::PlaylistView& view, std::size_t row) {
  if (row >= view.entries.size() || view.entries[row].unavailable)
    return;
  view.chosen[row] = !view.chosen[row];
  if (view.chosen[row])
    ++view.chosen_count;
  else
    --view.chosen_count;
}

void select_all(playlistdlg::PlaylistView& view) {
  // Unavailable entries are set to false, so after this chosen_count can be lower than the number
  // of entries.
  for (std::size_t i = 0; i < view.entries.size(); ++i)
    view.chosen[i] = !view.entries[i].unavailable;
  count_chosen(view);
}

void select_none(playlistdlg::PlaylistView& view) {
  std::fill(view.chosen.begin(), view.chosen.end(), false);
  count_chosen(view);
}

std::optional<std::string> third_button(const playlistdlg::PlaylistView& view) {
  if (view.run)
    return "Stop listing";
  if (!view.more)
    return std::nullopt;
  return view.paged ? "Load more" : "List the rest";
}

void press_third_button(playlistdlg::PlaylistView& view) {
  if (view.run) {
    playlistdlg::stop_listing(view);
    return;
  }
  if (!view.more)
    return;
  // Goes on from the last entry's own index, not from the number of rows: after index 100 it lists
  // from 101, and an empty list starts at 1.
  playlistdlg::list_from(view, view.entries.empty() ? 1 : view.entries.back().index + 1);
}

std::string status_text(const playlistdlg::PlaylistView& view) {
  const std::uint64_t count = view.entries.size();
  if (view.run) {
    if (view.total)
      return i18n::format_named(
          i18n::tr("Listing the videos: {n} of {total}"),
          {{"n", i18n::format_count(count)}, {"total", i18n::format_count(*view.total)}});
    return i18n::format_named(i18n::tr("Listing the videos: {n}"), {{"n", i18n::format_count(count)}});
  }
  std::string title = first_strong_isolated(view.title);
  // With 40 entries of a known 120 this gives "40 of 120 videos listed", the plural following the
  // total. An unknown or reached total falls to the plain count below.
  if (listed_short(view))
    return i18n::format_named(i18n::tr_plural(*view.total, "{title}: {listed} of {total} video listed",
                                              "{title}: {listed} of {total} videos listed"),
                              {{"title", title},
                               {"listed", i18n::format_count(count)},
                               {"total", i18n::format_count(*view.total)}});
  return i18n::format_named(i18n::tr_plural(count, "{title}: {count} video", "{title}: {count} videos"),
                            {{"title", title}, {"count", i18n::format_count(count)}});
}

// The view's own note wins over the sentence about the cap.
std::optional<std::string> note_text(const playlistdlg::PlaylistView& view) {
  if (view.note)
    return view.note;
  if (view.capped)
    return i18n::format_named(i18n::tr("Only the first {n} videos are listed."),
                              {{"n", i18n::format_count(tools::playlist::k_most_entries)}});
  return std::nullopt;
}

std::string chosen_text(const playlistdlg::PlaylistView& view) {
  return i18n::format_named(
      i18n::tr("{n} of {total} chosen"),
      {{"n", i18n::format_count(view.chosen_count)}, {"total", i18n::format_count(view.entries.size())}});
}

} // namespace tov::dialogs::video
