/*
 * Runs the RSS window for one frame at a time, from the command that opens it to the effects of
 * what was pressed. The host step puts a picked folder into the store, copies the store, lets the
 * body edit the copy, moves it back, and only then acts on what the frame left. That order
 * matters, since the move replaces the whole store and the actions work on the application's
 * store.
 */
#include "app/dialogs/rss/rss.hpp"

#include <algorithm>
#include <array>

#include <imgui.h>

#include "app/core/actions/pickers.hpp"
#include "app/core/rss/save.hpp"
#include "app/core/rss/service.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "app/host/fonts.hpp"
#include "app/settings/net_config.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/tab_strip.hpp"
#include "app/winui/text.hpp"
#include "base/url.hpp"
#include "engine/download/engine_context.hpp"
#include "i18n/i18n.hpp"

namespace tov::rss {

using winui::on_screen;

// Draws the tab strip, the page of the current tab and the Close button. The page edits the store
// it is given; requests go into the frame and are not carried out here.
dialogs::DialogAnswer rss_window_ui(float width, rssdlg::RssWindowState& state, rssdlg::RssFrame& frame,
                                    Store& store, const std::set<std::uint64_t>& fetching, bool picking,
                                    float x, float y) {
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  // The headers as designed for English: each its label's width and a
  // margin, 2 points apart from x + 12 on.
  const winui::Font font = winui::dialog_font();
  const float feeds_width = winui::layout_text(font, "Feeds") + 16;
  const float rules_width = winui::layout_text(font, "Download rules") + 16;
  // With a first label 34 wide the first header is 50 wide and runs from 12 to 62, and the second
  // starts at 64. The outer pair of each spec reaches 2 points further on both sides.
  const float second = 12 + feeds_width + 2;
  const std::array<winui::TabSpec, 2> tabs{
      winui::TabSpec{"Feeds", 10, 14 + feeds_width, 12, 12 + feeds_width},
      winui::TabSpec{"Download rules", second - 2, second + rules_width + 2, second, second + rules_width}};
  // A stored tab above 1 counts as the second page, so the index stays inside the array.
  const auto current = static_cast<std::size_t>(std::min<std::uint64_t>(state.tab, 1));
  // Read before the strip is drawn, but a click on a header wins over the keys in the same frame.
  const std::optional<std::size_t> keyed = winui::tab_switch_keys(tabs.size(), current);
  if (auto picked = winui::tab_strip(x, on_screen({x + 10, y + 8, x + 752, y + 454}), tabs, current))
    state.tab = *picked;
  else if (keyed)
    state.tab = *keyed;
  // The tab may have changed just above, so the newly picked page is drawn in this same frame.
  if (state.tab != 0)
    frame.asks = rssdlg::rules_page(frame.action, state, x, y, store, picking);
  else
    rssdlg::feeds_page(frame.action, state, x, y, store, fetching);
  const bool close = winui::button(on_screen({x + 663, y + 466, x + 750, y + 487}), "Close",
                                   winui::ButtonKind::normal, false)
                         .clicked;
  return close ? dialogs::DialogAnswer::dismissed : dialogs::DialogAnswer::none;
}

} // namespace tov::rss

namespace tov::dialogs {
namespace {

const ImVec2 k_rss_size{760, 500};

// The selected row, or nothing when the index no longer fits the rules.
std::optional<std::size_t> selected_rule(const rssdlg::RssWindowState& state, const rss::Store& store) {
  const auto& selected = state.rules_list.selected;
  if (selected && *selected < store.rules.size())
    return selected;
  return std::nullopt;
}

} // namespace

// Takes only the RSS command and returns false for the others. It returns true whether the window
// was opened or just raised.
bool open_rss(app::App& app, Openers& openers, const app::UiCommand& command) {
  const auto* rss = command.get<app::command::RssFeeds>();
  if (!rss)
    return false;
  (void)open_or_raise(openers, rssdlg::k_rss_name,
                      rssdlg::RssWindowState::open(app.rss.store, rss->value ? 1 : 0));
  return true;
}

// A download leaves the store as it is and returns before the save. The other two actions save
// first, and a fetch then starts its feeds.
void carry_out_rss(app::App& app, const rssdlg::RssAction& action) {
  if (const auto* download = std::get_if<rssdlg::action::Download>(&action)) {
    // A .torrent at a web address is fetched with the program's own network
    // settings; any other text is taken as a magnet link.
    auto address = url::Url::parse(download->address);
    if (address && (address->scheme() == "http" || address->scheme() == "https")) {
      download::EngineSettings net = settings::current_net_config();
      if (app.engine)
        net = download::with_context(std::move(net), app.engine);
      app::add_magnet_or_torrent(app, download->address,
                                 torrents::TorrentSource{std::move(*address), std::move(net), {}});
    } else {
      app::add_magnet_or_torrent(app, download->address);
    }
    return;
  }
  app.rss.saver->changed();
  if (const auto* fetch = std::get_if<rssdlg::action::Fetch>(&action)) {
    std::vector<std::uint64_t> ids = fetch->feeds;
    // An empty list stands for every feed, so the ids are collected from the store as it is now.
    if (ids.empty())
      for (const rss::Feed& feed : app.rss.store.feeds)
        ids.push_back(feed.id);
    for (std::uint64_t id : ids)
      rss::start_feed_fetch(app, id);
  }
}

void show_rss(app::App& app, DialogWindows& windows, DialogStates& states) {
  auto* state = states.find<rssdlg::RssWindowState>(rssdlg::k_rss_name);
  if (!state)
    return;
  // A folder chosen for "Save to" goes to the rule selected when it comes.
  if (auto folder = app::take_picked_path(app, rssdlg::k_rss_folder_picker))
    if (auto rule = selected_rule(*state, app.rss.store)) {
      // Written before the working copy is taken below. Set after that, the folder would be lost
      // when the copy replaces the store.
      app.rss.store.rules[*rule].folder = folder->string();
      app.rss.saver->changed();
    }
  rss::Store working = app.rss.store;
  rssdlg::RssFrame frame;
  const bool picking = app.pickers.holds(rssdlg::k_rss_folder_picker);
  const DialogWindowSpec spec{.name = rssdlg::k_rss_name,
                              .title = "RSS feeds",
                              .size = k_rss_size,
                              .minimize = true,
                              .escape = EscapeKey::close};
  const DialogAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return rss::rss_window_ui(width, *state, frame, working, app.rss.fetching, picking, x, y);
  });
  // Taken back before the answer is looked at, so edits made in the closing frame are kept and
  // saved too.
  app.rss.store = std::move(working);
  // Closing ends the frame here: a folder request or an action left in the same frame is not
  // carried out.
  if (answer == DialogAnswer::dismissed) {
    states.close(rssdlg::k_rss_name);
    app.rss.saver->changed();
    return;
  }
  if (frame.asks.pick_folder) {
    app::start_picker(app, rssdlg::k_rss_folder_picker,
                      app::untitled_folder_request(*frame.asks.pick_folder));
  }
  // Runs on the updated store, so a feed added in this frame is already in it when its fetch
  // starts.
  if (frame.action)
    carry_out_rss(app, *frame.action);
}

} // namespace tov::dialogs
