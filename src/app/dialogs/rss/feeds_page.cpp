/*
 * Draws the feeds page and turns its clicks, keys and typing into at most one RssAction a frame.
 * The controls are drawn first and only note what happened; the model's functions that add or
 * remove feeds run afterwards. This order is needed because the lists are drawn through references
 * and indexes into the store, which such a change would upset. select_feed runs in between, as the
 * article list drawn next depends on it. The row painters and status_of only read.
 */
#include <array>
#include <cmath>

#include <imgui.h>

#include "app/dialogs/rss/pages.hpp"
#include "app/host/fonts.hpp"
#include "app/model/amount_text.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/row_list.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::rssdlg {
namespace {

using winui::row_list;
using winui::RowListEvents;
using winui::RowPaint;

using winui::on_screen;
using winui::Rect;

// The row painters' fixed offsets count on this height: the icon 2 and the text 14 below the row's
// top.
constexpr float k_row = 20;

// Takes offsets from the page's corner and mirrors the result. A click is reported only while the
// button is enabled, so a true answer already implies the condition given as `enabled`.
bool button_at(float x, float y, float left, float top, float width, std::string_view label, bool enabled) {
  const winui::Response response =
      winui::button(on_screen({x + left, y + top, x + left + width, y + top + 21}), label,
                    enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  return response.clicked && enabled;
}

struct Status {
  std::string text;
  theme::Role role = theme::Role::text_muted;
};

// The first case that applies wins: the window's own error, the selected article, the selected
// feed's error, its number of articles, then the hints. A selected article therefore hides its
// feed's error until the selection is dropped.
Status status_of(const RssWindowState& state, const rss::Store& store) {
  if (state.error)
    return {*state.error, theme::Role::error};
  const auto feed = winui::selected_row(state.feeds_list, store.feeds.size());
  if (feed) {
    const rss::Feed& shown = store.feeds[*feed];
    if (const auto article = winui::selected_row(state.articles_list, shown.articles.size())) {
      const rss::Article& picked = shown.articles[*article];
      if (picked.date.empty())
        return {picked.title};
      return {picked.date + "  \u00B7  " + picked.title};
    }
    if (shown.error)
      return {i18n::format_named(i18n::tr("Could not be read: {error}"), {{"error", *shown.error}}),
              theme::Role::error};
    if (shown.fetched) {
      const std::uint64_t n = shown.articles.size();
      return {
          i18n::format_named(i18n::tr_plural(n, "{n} article", "{n} articles"), {{"n", std::to_string(n)}})};
    }
    return {std::string(i18n::tr("Not fetched yet"))};
  }
  return {std::string(i18n::tr("Type a feed's address above and click Add feed."))};
}

void feed_row(ImDrawList& painter, const RowPaint& row, const rss::Feed& feed, bool fetching) {
  winui::icon(painter, winui::FileType{"rss"}, row.rect.left + 4, row.rect.top + 2);
  std::string name = rss::feed_name(feed);
  // Added before the name is shortened, so the mark counts against the row's width.
  if (fetching)
    name += " \u2026";
  // A selected row keeps the list's own ink even for a failed feed, since that colour is the one
  // meant for the selection's ground.
  const theme::Color ink = feed.error && !row.selected ? winui::colour(theme::Role::error) : row.ink;
  const float left = row.rect.left + 26;
  const winui::Font font = winui::dialog_font();
  winui::paint_text(painter, font, left, row.rect.top + 14,
                    winui::elide_to_width(font, name, row.rect.right - 4 - left), ink);
}

// The icon tells whether the article can be downloaded. It uses the same test for an empty torrent
// address that disables the Download button and makes download_article return nothing.
void article_row(ImDrawList& painter, const RowPaint& row, const rss::Article& article) {
  const winui::Font font = winui::dialog_font();
  winui::icon(painter,
              article.torrent.empty() ? winui::ItemIcon(winui::FileType{"html"})
                                      : winui::ItemIcon(winui::FileType{"torrent"}),
              row.rect.left + 4, row.rect.top + 2);
  // The size is placed first, at the right edge, because the title gets what is left. In a row 476
  // wide the title has 434 without a size and 384 beside a size 50 wide.
  float size_width = 0;
  if (article.size) {
    const std::string size = model::format_size(*article.size);
    size_width = winui::layout_text(font, size);
    winui::paint_text(painter, font, row.rect.right - 6 - size_width, row.rect.top + 14, size, row.ink);
  }
  const float left = row.rect.left + 26;
  const std::string& title = article.title;
  winui::paint_text(painter, font, left, row.rect.top + 14,
                    winui::elide_to_width(font, title, row.rect.right - 16 - size_width - left), row.ink);
}

} // namespace

void feeds_page(std::optional<RssAction>& action, RssWindowState& state, float x, float y, rss::Store& store,
                const std::set<std::uint64_t>& fetching) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const theme::Color text = winui::colour(theme::Role::text);

  // The address and its button.
  winui::caption(painter, x + 22, y + 57, i18n::tr("Feed address:"), text);
  const std::array<winui::ButtonEntry, 1> add_entry{winui::ButtonEntry{"Add feed", 120}};
  // The button is placed before the address box, which ends 10 points to its left.
  const winui::ButtonPlaces add_place = winui::buttons_right(740, 10, add_entry, 200);
  const float bx = add_place[0].first, bw = add_place[0].second;
  const winui::EditResponse address =
      winui::text_field(on_screen({x + 140, y + 42, x + bx - 10, y + 64}), state.feed_address, true, false);
  // With no feed yet the address is what there is to type; a list of feeds
  // keeps the keys for itself.
  if (!state.focus_given) {
    if (store.feeds.empty())
      winui::focus_editor(address.id);
    // Set even when the focus was not given, so that removing the last feed later does not pull
    // the keyboard to the address.
    state.focus_given = true;
  }
  const bool add = winui::button(on_screen({x + bx, y + 42, x + bx + bw, y + 64}), "Add feed",
                                 winui::ButtonKind::normal, false)
                       .clicked;

  // The feeds.
  const RowListEvents feeds = row_list(
      {x + 22, y + 76, x + 252, y + 406}, store.feeds.size(), k_row, state.feeds_list, "rss-feeds",
      i18n::tr("Feeds"),
      [&](const RowPaint& row) {
        const rss::Feed& feed = store.feeds[row.row];
        feed_row(painter, row, feed, fetching.contains(feed.id));
      },
      [&](std::size_t row) { return rss::feed_name(store.feeds[row]); });
  // Done before the articles are drawn, so the new feed's list appears in this frame and without
  // the old feed's article selection.
  if (feeds.moved)
    select_feed(state, state.feeds_list.selected);

  // The selected feed's articles.
  const auto feed = winui::selected_row(state.feeds_list, store.feeds.size());
  // Gives the reference below something to bind to when no feed is selected. Otherwise that
  // reference leads into the store, so it must not be used after the feeds are changed further
  // down.
  const std::vector<rss::Article> none;
  const std::vector<rss::Article>& articles = feed ? store.feeds[*feed].articles : none;
  const RowListEvents shown = row_list(
      {x + 264, y + 76, x + 740, y + 406}, articles.size(), k_row, state.articles_list, "rss-articles",
      i18n::tr("Articles"), [&](const RowPaint& row) { article_row(painter, row, articles[row.row]); },
      [&](std::size_t row) { return articles[row].title; });

  const auto article = winui::selected_row(state.articles_list, articles.size());
  const bool can_download = article && !articles[*article].torrent.empty();
  const bool refresh = button_at(x, y, 22, 414, 112, "Refresh", feed.has_value());
  const bool remove = button_at(x, y, 140, 414, 112, "Remove", feed.has_value());
  const bool download = button_at(x, y, 628, 414, 112, "Download...", can_download);

  // Taken before the clicks are carried out, so an error from add_feed shows from the next frame
  // on.
  const Status status = status_of(state, store);
  (void)winui::label_fit_tip_hashed(painter, x + 264, y + 429, status.text, winui::colour(status.role),
                                    x + 620, {"rss", 1});

  // The check interval.
  const std::string_view every = i18n::tr("Check feeds every");
  winui::caption(painter, x + 22, y + 482, every, text);
  // The box follows the translated label, rounded up to a whole point: a label 110.3 wide counts
  // as 111 and puts the box at x + 139.
  const float cw = std::ceil(winui::layout_text(winui::dialog_font(), every));
  const float box_left = x + 28 + cw;
  const Rect interval_box = on_screen({box_left, y + 467, box_left + 44, y + 489});
  const winui::EditResponse interval_edit = winui::text_field_plain(interval_box, state.interval_text, true);
  // Copied before interval_typed cleans the text, to tell at the end whether anything was changed.
  const std::string typed = state.interval_text;
  winui::caption(painter, box_left + 50, y + 482, i18n::tr("minutes"), text);

  // What the controls did, in their order: a later one replaces an earlier.
  std::optional<RssAction> asked;
  if (add)
    if (auto added = add_feed(state, store))
      asked = std::move(added);
  // The index was found before add_feed could run. It still names the same feed, because a new one
  // goes to the end.
  if (refresh && feed)
    asked = action::Fetch{{store.feeds[*feed].id}};
  // The Delete key needs its own check for a feed, while the button cannot report a click without
  // one.
  if (remove || (feeds.delete_pressed && feed))
    if (auto removed = remove_feed(state, store))
      asked = std::move(removed);
  // Button, double click and Enter all lead to download_article, which goes by the list's
  // selection and returns nothing for an article without a torrent. Enter or a double click on
  // such an article therefore does nothing.
  const bool wants_download =
      download || shown.double_clicked.has_value() || (shown.enter && article.has_value());
  if (wants_download)
    if (auto picked = download_article(state, store))
      asked = std::move(picked);
  // An action that was already there on entry stays when nothing was asked for here.
  if (asked)
    action = std::move(asked);
  // Has to come last: it adds a Save only when no action is set, so it must see what the controls
  // asked for.
  interval_typed(state, store, action);
  // The box shows what is kept of the typing.
  if (state.interval_text != typed)
    winui::set_editor_text(interval_edit.id, state.interval_text);
}

} // namespace tov::rssdlg
