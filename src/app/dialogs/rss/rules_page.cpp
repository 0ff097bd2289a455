/*
 * Draws the download rules page: the rule list with its two buttons on the left, the editor of the
 * selected rule on the right, and under it the articles that rule matches. The controls write
 * straight into the rule inside the given store. The editor compares the rule with a copy made
 * before its first control and leaves a save action when they differ. The check message and the
 * preview are worked out after the boxes they depend on, so they show this frame's typing.
 */
#include <algorithm>
#include <array>
#include <ctime>

#include <imgui.h>

#include "app/dialogs/rss/pages.hpp"
#include "app/host/fonts.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/row_list.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::rssdlg {
namespace {

using winui::row_list;
using winui::RowListEvents;
using winui::RowPaint;

using winui::on_screen;

// An editor label, cut before the boxes with its whole text under the
// pointer.
void label(ImDrawList& painter, float x, float y, float top, std::string_view english) {
  (void)winui::label_fit_tip_hashed(painter, x + 240, y + top, i18n::tr(english),
                                    winui::colour(theme::Role::text), x + 372,
                                    {"rss-label", static_cast<std::uint64_t>(top)});
}

// A text box 22 points high that edits the given string in place. The offsets count from the
// page's origin.
void box(float x, float y, float left, float top, float right, std::string& text) {
  (void)winui::text_field(on_screen({x + left, y + top, x + right, y + top + 22}), text, true, false);
}

// "%H:%M" of the local time, between left-to-right isolates.
std::string clock_text(std::int64_t seconds) {
  // Gives an empty text when the time cannot be converted or formatted, so the caller's line then
  // starts with its two spaces.
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm local{};
  char out[16] = {};
  if (!localtime_r(&at, &local) || std::strftime(out, sizeof out, "%H:%M", &local) == 0)
    return {};
  return i18n::isolate_bidi(i18n::left_to_right_isolate, out);
}

// Lists every feed with a tick that shows whether the rule names it. The rule keeps feed ids and
// not row numbers, so its choice does not depend on the order of the feeds.
void rule_feeds(ImDrawList& painter, RssWindowState& state, float x, float y, rss::Rule& rule,
                const rss::Store& store) {
  const winui::Font font = winui::dialog_font();
  (void)row_list(
      {x + 380, y + 304, x + 740, y + 342}, store.feeds.size(), 17, state.rule_feeds_list, "rss-rule-feeds",
      i18n::tr("Feeds:"), [&](const RowPaint& row) {
        const rss::Feed& feed = store.feeds[row.row];
        // The position found here is used for one change at most: adding to or erasing from the
        // list makes it invalid, and the next row searches again.
        const auto at = std::ranges::find(rule.feeds, feed.id);
        bool ticked = at != rule.feeds.end();
        const std::string name = rss::feed_name(feed);
        if (winui::check_square(row.rect.left + 5, row.rect.top + 2, ticked, name, "rss-feed", row.row)) {
          if (at == rule.feeds.end())
            rule.feeds.push_back(feed.id);
          else
            rule.feeds.erase(at);
        }
        const float left = row.rect.left + 23;
        winui::paint_text(painter, font, left, row.rect.top + 12,
                          winui::elide_to_width(font, name, row.rect.right - 4 - left), row.ink);
      },
      [&](std::size_t row) { return rss::feed_name(store.feeds[row]); });
  // Clearing the last tick does not leave a rule without feeds; an empty list stands for all of
  // them, and the caption says so.
  if (rule.feeds.empty())
    winui::caption(painter, x + 380, y + 356, i18n::tr("None ticked: every feed."),
                   winui::colour(theme::Role::text_muted));
}

// Shows the number of matches and one row for each, with the article's title on the left and its
// feed's name on the right.
void preview(ImDrawList& painter, RssWindowState& state, float x, float y, const rss::Rule& rule,
             const rss::Store& store) {
  // Worked out anew each frame. The rows are positions in the store, valid only while its feeds
  // and articles stay as they are, which holds until this function returns.
  const std::vector<PreviewRow> rows = rule_preview(store, rule);
  const std::uint64_t n = rows.size();
  (void)winui::label_fit_tip_hashed(
      painter, x + 240, y + 376,
      i18n::format_named(i18n::tr_plural(n, "Matches {n} article now (it adds new ones only):",
                                         "Matches {n} articles now (it adds new ones only):"),
                         {{"n", std::to_string(n)}}),
      winui::colour(theme::Role::text), x + 740, {"rss", 2});
  const winui::Font font = winui::dialog_font();
  (void)row_list({x + 240, y + 382, x + 740, y + 435}, rows.size(), 17, state.preview_list, "rss-preview",
                 i18n::tr("Articles"), [&](const RowPaint& row) {
                   const rss::Feed& feed = store.feeds[rows[row.row].feed];
                   const rss::Article& article = feed.articles[rows[row.row].article];
                   winui::icon(painter, winui::FileType{"torrent"}, row.rect.left + 4, row.rect.top);
                   const std::string name = rss::feed_name(feed);
                   // The name is measured first and the title gets what is left. In a row ending
                   // at 500 a name 80 wide starts at 414 and the title is cut at 404, which leaves
                   // a gap of 10.
                   const float name_width = winui::layout_text(font, name);
                   winui::paint_text(painter, font, row.rect.right - 6 - name_width, row.rect.top + 12, name,
                                     winui::colour(theme::Role::text_muted));
                   const float left = row.rect.left + 24;
                   const std::string& title = article.title;
                   winui::paint_text(
                       painter, font, left, row.rect.top + 12,
                       winui::elide_to_width(font, title, row.rect.right - 16 - name_width - left), row.ink);
                 },
                 [&](std::size_t row) {
                   return store.feeds[rows[row].feed].articles[rows[row].article].title;
                 });
}

} // namespace

// Returns the folder request, while the action goes through the reference. There is room for one
// action, so a later control in the frame replaces what an earlier one set.
RulesPageAsks rules_page(std::optional<RssAction>& action, RssWindowState& state, float x, float y,
                         rss::Store& store, bool picking) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  RulesPageAsks asks;
  const winui::Font font = winui::dialog_font();
  const RowListEvents rules =
      row_list({x + 22, y + 42, x + 222, y + 406}, store.rules.size(), 20, state.rules_list, "rss-rules",
               i18n::tr("Download rules"), [&](const RowPaint& row) {
                 const rss::Rule& rule = store.rules[row.row];
                 // A rule that is switched off is greyed, except while selected: then it keeps the
                 // list's ink, which is chosen to suit the selection's background.
                 const theme::Color ink =
                     !rule.enabled && !row.selected ? winui::colour(theme::Role::text_muted) : row.ink;
                 const float left = row.rect.left + 6;
                 winui::paint_text(painter, font, left, row.rect.top + 14,
                                   winui::elide_to_width(font, rule.name, row.rect.right - 4 - left), ink);
               },
               [&](std::size_t row) { return store.rules[row].name; });

  const std::array<winui::RowEntry, 2> designed{winui::RowEntry{"New rule", 22, 96},
                                                winui::RowEntry{"Delete", 126, 96}};
  const winui::RowPlaces places = winui::layout_labels_rev(designed, 8, 232, 160);
  // Read after the list has been drawn, so a click or key of this frame already counts for the
  // Delete button.
  const auto selected = winui::selected_row(state.rules_list, store.rules.size());
  const bool add = winui::button(on_screen({x + places[0].first, y + 414,
                                            x + places[0].first + places[0].second, y + 435}),
                                 "New rule", winui::ButtonKind::normal, false)
                       .clicked;
  const bool remove =
      winui::button(
          on_screen({x + places[1].first, y + 414, x + places[1].first + places[1].second, y + 435}),
          "Delete", selected ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
          .clicked &&
      selected;
  if (add)
    action = new_rule(state, store);
  bool deleted = false;
  // The button and the Delete key in the list lead to the same call, and both need a selected
  // rule.
  if ((remove || rules.delete_pressed) && selected) {
    action = delete_rule(state, store);
    deleted = true;
  }

  // Read again, because adding or deleting a rule changes the number of rules and may change the
  // selection.
  const auto editing = winui::selected_row(state.rules_list, store.rules.size());
  // After a deletion the editor is left out for the rest of this frame, even if another rule is
  // now selected. The hint appears only when no rule is selected.
  if (!editing || deleted) {
    if (!editing)
      winui::caption(painter, x + 240, y + 58,
                     i18n::tr("A rule adds the new articles whose titles it matches, as they come."),
                     winui::colour(theme::Role::text_muted));
    return asks;
  }

  // A reference into the store's list. It stays valid because nothing below adds or removes a
  // rule; a step that does so belongs above this line.
  rss::Rule& rule = store.rules[*editing];
  // The copy must be made before the first control, or that control's change would not be seen as
  // one.
  const rss::Rule before = rule;
  (void)winui::check_box(x + 240, y + 46, rule.enabled, i18n::tr("Use this rule"), true);
  label(painter, x, y, 88, "Name:");
  box(x, y, 380, 74, 740, rule.name);
  label(painter, x, y, 116, "Must contain:");
  box(x, y, 380, 102, 740, rule.must);
  label(painter, x, y, 144, "Must not contain:");
  box(x, y, 380, 130, 740, rule.must_not);
  (void)winui::check_box(x + 380, y + 158, rule.regex, i18n::tr("Regular expressions"), true);
  label(painter, x, y, 198, "Episodes:");
  box(x, y, 380, 184, 740, rule.episodes);

  // Checks the text as it stands after this frame's typing. The same paragraph shows the help in a
  // muted colour or a fault in the error colour.
  const RuleCheck check = check_rule(rule);
  (void)winui::paragraph(
      painter, x + 380, y + 222, check.text,
      winui::colour(check.kind == RuleCheck::Kind::help ? theme::Role::text_muted : theme::Role::error),
      x + 740, 14);

  label(painter, x, y, 262, "Save to:");
  box(x, y, 380, 248, 710, rule.folder);
  // A folder of blanks counts as none. The caption is drawn inside the box and disappears with the
  // first visible character.
  if (text::trim(rule.folder).empty())
    winui::caption(painter, x + 386, y + 263, i18n::tr("(the Torrents category's folder)"),
                   winui::colour(theme::Role::text_muted));
  // The press is ignored while a folder picker of this page is open, so a second one is not asked
  // for.
  if (winui::button(on_screen({x + 716, y + 248, x + 740, y + 270}), "...", winui::ButtonKind::normal, false)
          .clicked &&
      !picking)
    asks.pick_folder = rule.folder;
  (void)winui::check_box(x + 380, y + 278, rule.later, i18n::tr("Add them without starting them"), true);
  label(painter, x, y, 318, "Feeds:");
  rule_feeds(painter, state, x, y, rule, store);

  // One comparison covers all the fields, ticks included, so a new control placed between the copy
  // and this line needs no saving code of its own.
  if (rule != before)
    action = action::Save{};
  // Comes after the comparison because it only reads the rule.
  preview(painter, state, x, y, rule, store);

  // Shows only the newest entry, the last one in the log, with its local time in front.
  if (!store.log.empty()) {
    const auto& [when, line] = store.log.back();
    (void)winui::label_fit_tip_hashed(painter, x + 22, y + 482, clock_text(when) + "  " + line,
                                      winui::colour(theme::Role::text_muted), x + 650, {"rss", 3});
  }
  return asks;
}

} // namespace tov::rssdlg
