// The RSS window's logic without its drawing: opening, the feeds page's
// add/remove/interval, the rules page's new/delete, the editor's check
// message and preview, and the host's handling of actions.
#include "app/dialogs/rss/model.hpp"

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/rss/load.hpp"
#include "app/dialogs/rss/rss.hpp"

namespace tov::app {
namespace {

using rssdlg::RssAction;
namespace action = rssdlg::action;

class RssWindow : public test::AppTest {
protected:
  // The last test reads the store back from rss_path(), so the folder around that path is made
  // before a test body runs.
  void SetUp() override { std::filesystem::create_directories(rss_path().parent_path()); }
};

// Sets just the id, address and articles; title, seen and fetched keep their defaults.
rss::Feed model_feed_of(std::uint64_t id, std::string url, std::vector<rss::Article> articles = {}) {
  rss::Feed feed;
  feed.id = id;
  feed.url = std::move(url);
  feed.articles = std::move(articles);
  return feed;
}

// An empty feed list does not bind the rule to particular feeds: the preview test gets rows from
// both of its feeds with one.
rss::Rule rule_of(std::uint64_t id, std::vector<std::uint64_t> feeds = {}) {
  rss::Rule rule;
  rule.id = id;
  rule.feeds = std::move(feeds);
  return rule;
}

TEST_F(RssWindow, OpensOnceWithFirstRowsSelected) {
  auto app = make();
  dialogs::DialogStates states;
  dialogs::Openers openers{states, {}};
  // Looks the state up by name after each call instead of keeping a pointer, because the close
  // further down ends the window that the first one belonged to.
  const auto open = [&](bool rules) {
    EXPECT_TRUE(dialogs::open_rss(*app, openers, command::RssFeeds{rules}));
    return states.find<rssdlg::RssWindowState>(rssdlg::k_rss_name);
  };
  rssdlg::RssWindowState* state = open(true);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->tab, 1u);
  // The store is still empty, so there is no first row to select.
  EXPECT_EQ(state->feeds_list.selected, std::nullopt);
  EXPECT_EQ(state->rules_list.selected, std::nullopt);
  EXPECT_EQ(state->interval_text, "30");
  // Serves as a marker: a second open that built a fresh state would lose this text and go to tab
  // 0.
  state->feed_address = "typed";
  state = open(false); // open already: nothing changes
  EXPECT_EQ(state->tab, 1u);
  EXPECT_EQ(state->feed_address, "typed");
  states.close(rssdlg::k_rss_name);

  // Added while the window is closed, since the first rows are picked on opening. The feed has no
  // articles, so the article list still has no selection.
  app->rss.store.feeds.push_back(model_feed_of(1, "http://a.test/"));
  app->rss.store.rules.push_back(rule_of(2));
  state = open(false);
  EXPECT_EQ(state->tab, 0u);
  EXPECT_EQ(state->feeds_list.selected, 0u);
  EXPECT_EQ(state->rules_list.selected, 0u);
  EXPECT_EQ(state->articles_list.selected, std::nullopt);
  EXPECT_FALSE(dialogs::open_rss(*app, openers, command::Scheduler{})) << "not its command";
  app_teardown(std::move(app));
}

TEST_F(RssWindow, FeedsPage) {
  rss::Store store;
  // Ids count up from here, so the first feed gets 1 and the second 2, the numbers the Fetch
  // actions below expect.
  store.next_id = 0;
  rssdlg::RssWindowState state = rssdlg::RssWindowState::open(store, 0);
  state.feed_address = "   ";
  EXPECT_EQ(rssdlg::add_feed(state, store), std::nullopt);
  // No scheme, a scheme of another kind, and a scheme with nothing after it. Each is refused with
  // the same message, and the typed text stays in the box.
  for (const char* bad : {"feed.test/rss", "ftp://feed.test/rss", "http://"}) {
    state.feed_address = bad;
    EXPECT_EQ(rssdlg::add_feed(state, store), std::nullopt);
    EXPECT_EQ(state.error, "A feed's address starts with http:// or https://");
    EXPECT_EQ(state.feed_address, bad);
  }
  // The blanks around the address are cut and the scheme is accepted in capitals, but the address
  // is stored with the letters as typed.
  state.feed_address = "  HTTP://feed.test/rss ";
  EXPECT_EQ(rssdlg::add_feed(state, store), RssAction(action::Fetch{{1}}));
  ASSERT_EQ(store.feeds.size(), 1u);
  EXPECT_EQ(store.feeds[0].url, "HTTP://feed.test/rss");
  EXPECT_EQ(state.error, std::nullopt);
  EXPECT_EQ(state.feed_address, "");
  // The same text again takes the existing feed; another byte is another feed.
  state.feed_address = "HTTP://feed.test/rss";
  EXPECT_EQ(rssdlg::add_feed(state, store), RssAction(action::Fetch{{1}}));
  state.feed_address = "http://feed.test/rss";
  EXPECT_EQ(rssdlg::add_feed(state, store), RssAction(action::Fetch{{2}}));
  EXPECT_EQ(state.feeds_list.selected, 1u);

  // Row 1, the feed with id 2, is selected. Removing it also takes its id out of the rule, {1, 2}
  // becoming {1}, moves the selection up to row 0 and clears the article selection, which belonged
  // to the removed feed.
  store.rules.push_back(rule_of(3, {1, 2}));
  state.articles_list.selected = 4;
  EXPECT_EQ(rssdlg::remove_feed(state, store), RssAction(action::Save{}));
  EXPECT_EQ(store.rules[0].feeds, std::vector<std::uint64_t>{1});
  EXPECT_EQ(state.feeds_list.selected, 0u);
  EXPECT_EQ(state.articles_list.selected, std::nullopt);
  EXPECT_EQ(rssdlg::remove_feed(state, store), RssAction(action::Save{}));
  EXPECT_EQ(state.feeds_list.selected, std::nullopt);
  EXPECT_EQ(rssdlg::remove_feed(state, store), std::nullopt);

  struct Typed {
    const char* text;
    const char* kept;
    std::uint32_t minutes;
  };
  store.minutes = 30;
  // The cases run in order on one store, so a refused text shows the minutes of the case before
  // it. "12a" loses its letter and "123456" is cut to four digits. "3" is under the five-minute
  // minimum and "" is no number: both stay in the box while the minutes remain 1234. "0005" counts
  // as 5 and keeps its zeros.
  for (const Typed& t : {Typed{"12a", "12", 12}, Typed{"123456", "1234", 1234}, Typed{"3", "3", 1234},
                         Typed{"", "", 1234}, Typed{"0005", "0005", 5}}) {
    state.interval_text = t.text;
    std::optional<RssAction> action;
    rssdlg::interval_typed(state, store, action);
    EXPECT_EQ(state.interval_text, t.kept) << t.text;
    EXPECT_EQ(store.minutes, t.minutes) << t.text;
  }
  // An earlier action of the frame is kept.
  std::optional<RssAction> earlier = action::Fetch{{}};
  state.interval_text = "44";
  rssdlg::interval_typed(state, store, earlier);
  EXPECT_EQ(earlier, RssAction(action::Fetch{{}}));
  // The new minutes are stored even though the action slot was already taken.
  EXPECT_EQ(store.minutes, 44u);
}

TEST_F(RssWindow, RulesPage) {
  rss::Store store;
  store.next_id = 0;
  rssdlg::RssWindowState state = rssdlg::RssWindowState::open(store, 1);
  EXPECT_EQ(rssdlg::delete_rule(state, store), std::nullopt);
  EXPECT_EQ(rssdlg::new_rule(state, store), RssAction(action::Save{}));
  EXPECT_EQ(rssdlg::new_rule(state, store), RssAction(action::Save{}));
  ASSERT_EQ(store.rules.size(), 2u);
  EXPECT_EQ(store.rules[0].id, 1u);
  EXPECT_EQ(store.rules[1].name, "New rule");
  EXPECT_TRUE(store.rules[1].enabled);
  // A new rule goes to the end and becomes the selected one, so the first delete takes row 1 and
  // the second row 0.
  EXPECT_EQ(state.rules_list.selected, 1u);
  EXPECT_EQ(rssdlg::delete_rule(state, store), RssAction(action::Save{}));
  EXPECT_EQ(state.rules_list.selected, 0u);
  EXPECT_EQ(rssdlg::delete_rule(state, store), RssAction(action::Save{}));
  EXPECT_EQ(state.rules_list.selected, std::nullopt);

  rss::Rule rule;
  rule.regex = true;
  // Empty patterns are no fault even with regex on, so the check gives its help text.
  EXPECT_EQ(rssdlg::check_rule(rule).kind, rssdlg::RuleCheck::Kind::help);
  rule.episodes = "1x";
  EXPECT_EQ(rssdlg::check_rule(rule).text, "Episodes: like 1x2;1x5-8;2x1- (season x episode)");
  // The rule now has two faults, and the pattern's is told before that of the episodes. With regex
  // off, "(" is a plain word and the episodes fault shows again.
  rule.must_not = "(";
  EXPECT_TRUE(rssdlg::check_rule(rule).text.starts_with("Not a regular expression: "));
  rule.regex = false; // the same text as words is no fault
  EXPECT_EQ(rssdlg::check_rule(rule).kind, rssdlg::RuleCheck::Kind::episodes_fault);
}

TEST_F(RssWindow, PreviewShowsWhatTheRuleTakesNow) {
  rss::Store store;
  store.feeds.push_back(
      model_feed_of(1, "a", {{"1", "Show S01E01", "", "", "", {}}, {"2", "Show S01E02", "", "", "", {}}}));
  store.feeds.push_back(model_feed_of(2, "b", {{"3", "Show S01E03", "", "", "", {}}}));
  rss::Rule rule;
  rule.must = "show";
  rule.done = {"S1E2"};
  using Rows = std::vector<rssdlg::PreviewRow>;
  // A row is the feed's index, then the article's index within that feed. {0, 1} is absent because
  // S01E02 is already in done as S1E2.
  EXPECT_EQ(rssdlg::rule_preview(store, rule), (Rows{{0, 0}, {1, 0}}));
  // The rule names feeds by id while the rows use positions: id 2 is the feed at index 1.
  rule.feeds = {2};
  EXPECT_EQ(rssdlg::rule_preview(store, rule), (Rows{{1, 0}}));
  rule.enabled = false; // not looked at
  EXPECT_EQ(rssdlg::rule_preview(store, rule), (Rows{{1, 0}}));
  // The range runs backwards, from 8 to 5. The preview is then empty, not the list without an
  // episode filter.
  rule.episodes = "1x8-5";
  EXPECT_EQ(rssdlg::rule_preview(store, rule), Rows{});
}

TEST_F(RssWindow, HostSavesOnceForABurstOfEdits) {
  auto app = make();
  rssdlg::RssWindowState state = rssdlg::RssWindowState::open(app->rss.store, 1);
  // A rule typed keystroke by keystroke: each frame leaves a Save.
  dialogs::carry_out_rss(*app, *rssdlg::new_rule(state, app->rss.store));
  for (char c : std::string("show 1080p")) {
    app->rss.store.rules[0].must += c;
    dialogs::carry_out_rss(*app, action::Save{});
    // A logic step follows each edit, so saving gets its turn between keystrokes as well as at the
    // end.
    app_logic_step(*app);
  }
  app_teardown(std::move(app));
  // Read only after the teardown, so that the save asked for by the last keystroke counts too. A
  // file left at an earlier keystroke would hold a shorter text, such as "show 1080".
  rss::LoadedStore saved = rss::load_store_from(rss_path());
  ASSERT_EQ(saved.file, rss::StoreFile::read);
  ASSERT_EQ(saved.store.rules.size(), 1u);
  EXPECT_EQ(saved.store.rules[0].must, "show 1080p");
}

} // namespace
} // namespace tov::app
