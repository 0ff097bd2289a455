// The debrid accounts page and its sign-in window without drawing: what each
// frame shows for every flow state, what the controls do to the window's
// state and the working list, the account rows with a sign-in that does not
// read, and the paragraph on where sign-ins are kept.
#include <gtest/gtest.h>

#include "app/options/debrid_accounts.hpp"
#include "app/secrets/sign_in_store.hpp"
#include "secrets_support.hpp"

namespace tov::options {
namespace {

using namespace std::chrono_literals;
using settings::DebridAccount;
using settings::DebridService;

const std::string k_token = R"({"kind":"token","token":"t"})";

DebridAccount account(std::uint64_t id, std::string user = "u", std::string secret = k_token) {
  return DebridAccount{id, DebridService::all_debrid, true, std::move(user), "premium", std::move(secret)};
}

struct ViewCase {
  const char* name;
  debrid::SignInState flow;
  DebridService service;
  std::string token;
  bool service_enabled, browser_enabled, token_enabled, use_token_enabled, ok_enabled;
  std::string status;
  bool failed;
};

TEST(AccountWindow, EachFlowStateShowsItsTextsAndEnablesItsControls) {
  const auto now = Clock::now();
  const ViewCase cases[] = {
      {"idle", debrid::Idle{}, DebridService::real_debrid, "", true, true, true, false, false, "", false},
      {"a token of spaces", debrid::Idle{}, DebridService::real_debrid, " \t ", true, true, true, false,
       false, "", false},
      {"a token", debrid::Idle{}, DebridService::all_debrid, " k ", true, true, true, true, false, "", false},
      {"premiumize", debrid::Idle{}, DebridService::premiumize, "k", true, false, true, true, false, "",
       false},
      {"starting", debrid::Starting{}, DebridService::real_debrid, "k", false, false, false, false, false,
       "Asking the service...", false},
      {"code shown", debrid::ShowCode{"ABCD", "https://x/device", now + 65s}, DebridService::real_debrid, "k",
       false, false, false, false, false, "", false},
      {"asking", debrid::Asking{}, DebridService::premiumize, "k", false, false, false, false, false,
       "Asking the service...", false},
      {"signed in", debrid::SignedIn{"bob", "premium", k_token}, DebridService::all_debrid, "k", true, true,
       true, true, true, "Signed in as bob (premium)", false},
      {"failed", debrid::Failed{"AllDebrid: sign in again"}, DebridService::all_debrid, "", true, true, true,
       false, false, "AllDebrid: sign in again", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountWindowState state;
    state.service = c.service;
    state.token = c.token;
    auto view = account_window_view(state, c.flow, now);
    EXPECT_EQ(view.service_enabled, c.service_enabled);
    EXPECT_EQ(view.browser_enabled, c.browser_enabled);
    EXPECT_EQ(view.token_enabled, c.token_enabled);
    EXPECT_EQ(view.use_token_enabled, c.use_token_enabled);
    EXPECT_EQ(view.ok_enabled, c.ok_enabled);
    EXPECT_EQ(view.status, c.status);
    EXPECT_EQ(view.status_failed, c.failed);
    EXPECT_EQ(view.prompt, c.service == DebridService::premiumize
                               ? "Paste your API key (from the service's Account page):"
                               : "Or paste your API token:");
    const bool shown = std::holds_alternative<debrid::ShowCode>(c.flow);
    EXPECT_EQ(view.code.has_value(), shown);
    EXPECT_EQ(view.repaint_after.has_value(), shown);
  }
}

TEST(AccountWindow, TheCodeParagraphCountsDown) {
  const auto now = Clock::now();
  AccountWindowState state;
  auto view =
      account_window_view(state, debrid::ShowCode{"ABCD", "https://x/device", now + 65s + 400ms}, now);
  ASSERT_TRUE(view.code);
  EXPECT_EQ(*view.code, "ABCD");
  // In a left-to-right language the isolate around the page is left out.
  EXPECT_EQ(view.code_paragraph,
            "Type this code at https://x/device and allow TOV; waiting for you (the code expires in 1:05).");
  EXPECT_EQ(view.repaint_after, 1s);
  EXPECT_EQ(time_left_text(now - 5s, now), "0:00");
  EXPECT_EQ(time_left_text(now + 600s, now), "10:00");
}

TEST(AccountWindow, ControlsChangeTheStateAndStartWorkers) {
  AccountWindowState state;
  state.token = "typed";
  debrid::publish_flow_state(*state.flow, debrid::Failed{"x"}, {});
  // Picking the same service changes nothing; another one empties the token
  // and returns to Idle.
  pick_service(state, DebridService::real_debrid);
  EXPECT_EQ(state.token, "typed");
  pick_service(state, DebridService::premiumize);
  EXPECT_EQ(state.token, "");
  EXPECT_TRUE(std::holds_alternative<debrid::Idle>(state.flow->copy()));

  std::vector<std::string> started;
  SignInStarter start;
  start.browser = [&](debrid::Service service, auto flow, auto cancel, auto) {
    EXPECT_EQ(flow, state.flow);
    EXPECT_EQ(cancel, state.cancel);
    EXPECT_FALSE(cancel->load()) << "cleared before the worker starts";
    EXPECT_TRUE(std::holds_alternative<debrid::Starting>(flow->copy()));
    started.push_back("browser " + std::string(debrid::display_name(service)));
  };
  start.token = [&](debrid::Service service, auto flow, std::string token, auto) {
    EXPECT_TRUE(std::holds_alternative<debrid::Asking>(flow->copy()));
    started.push_back("token " + std::string(debrid::display_name(service)) + " " + token);
  };
  int repaints = 0;
  pick_service(state, DebridService::all_debrid);
  state.cancel->store(true);
  sign_in_in_browser(state, start, [&] { ++repaints; });
  state.token = " key ";
  use_token(state, start, [&] { ++repaints; });
  EXPECT_EQ(started, (std::vector<std::string>{"browser AllDebrid", "token AllDebrid  key "}));
  EXPECT_EQ(repaints, 2);

  EXPECT_TRUE(std::holds_alternative<KeepOpen>(press_ok(state, debrid::Asking{})));
  auto done = press_ok(state, debrid::SignedIn{"bob", "premium, 3 days left", k_token});
  ASSERT_TRUE(std::holds_alternative<Done>(done));
  EXPECT_EQ(std::get<Done>(done).account,
            (DebridAccount{0, DebridService::all_debrid, true, "bob", "premium, 3 days left", k_token}));
  EXPECT_TRUE(std::holds_alternative<Cancelled>(press_cancel()));

  EXPECT_EQ(token_page(DebridService::real_debrid), "https://real-debrid.com/apitoken");
  EXPECT_EQ(token_page(DebridService::all_debrid), "https://alldebrid.com/apikeys");
  EXPECT_EQ(token_page(DebridService::premiumize), "https://www.premiumize.me/account");
}

TEST(AccountsPage, ButtonsFollowTheSelectionAndTheTorrentsSwitchFollowsDebridUse) {
  secrets::test::KeyHome home;
  secrets::SignInStore store{"TOV-test-unit", "0a1b2c3d", std::make_shared<secrets::test::FakeKeychain>(),
                             secrets::Enabled::yes, secrets::Threaded::no};
  settings::Settings working;
  working.debrid_accounts = {account(1), account(2), account(3)};
  struct Case {
    std::optional<std::size_t> selected;
    bool remove, up, down;
  };
  for (const Case& c :
       {Case{std::nullopt, false, false, false}, Case{0, true, false, true}, Case{1, true, true, true},
        Case{2, true, true, false}, Case{3, false, false, false}}) {
    AccountsPageState page{c.selected, std::nullopt};
    auto view = accounts_page_view(working, page, store);
    EXPECT_EQ(view.remove_enabled, c.remove);
    EXPECT_EQ(view.up_enabled, c.up);
    EXPECT_EQ(view.down_enabled, c.down);
  }
  working.debrid_on = false;
  working.debrid_torrents = true;
  AccountsPageState page;
  EXPECT_FALSE(accounts_page_view(working, page, store).torrents_enabled);
  EXPECT_TRUE(working.debrid_torrents) << "greyed out, its value kept";
  working.debrid_on = true;
  EXPECT_TRUE(accounts_page_view(working, page, store).torrents_enabled);
}

TEST(AccountsPage, ActionsEditTheWorkingListOneAtATime) {
  settings::Settings working;
  working.debrid_accounts = {account(1, "a"), account(2, "b"), account(3, "c")};
  auto users = [&] {
    std::string out;
    for (const auto& a : working.debrid_accounts)
      out += a.user;
    return out;
  };
  AccountsPageState page{1, std::nullopt};
  page_actions(working, page, {.up = true});
  EXPECT_EQ(users(), "bac");
  EXPECT_EQ(page.selected, 0U);
  page_actions(working, page, {.up = true});
  EXPECT_EQ(users(), "bac") << "the first cannot go up";
  page_actions(working, page, {.down = true});
  EXPECT_EQ(users(), "abc");
  EXPECT_EQ(page.selected, 1U);
  // Remove comes first of the three; the selection is cleared.
  page_actions(working, page, {.remove = true, .up = true, .down = true});
  EXPECT_EQ(users(), "ac");
  EXPECT_EQ(page.selected, std::nullopt);
  page_actions(working, page, {.remove = true});
  EXPECT_EQ(users(), "ac") << "nothing selected";

  // "Add..." opens a fresh window, replacing one held before.
  page_actions(working, page, {.add = true});
  ASSERT_TRUE(page.sub_window);
  page.sub_window->token = "typed";
  auto first_cancel = page.sub_window->cancel;
  page_actions(working, page, {.add = true});
  EXPECT_EQ(page.sub_window->token, "");
  EXPECT_NE(page.sub_window->cancel, first_cancel);
  EXPECT_TRUE(std::holds_alternative<debrid::Idle>(page.sub_window->flow->copy()));
}

TEST(AccountsPage, TheHostNumbersAcceptedAccountsAndCancelStopsTheWorkers) {
  settings::Settings working;
  working.debrid_accounts = {account(7), account(3)};
  AccountsPageState page;
  page.sub_window.emplace();
  finish_account_window(working, page, KeepOpen{});
  EXPECT_TRUE(page.sub_window);
  finish_account_window(working, page, Done{account(0, "new")});
  EXPECT_FALSE(page.sub_window);
  ASSERT_EQ(working.debrid_accounts.size(), 3U);
  EXPECT_EQ(working.debrid_accounts[2].id, 8U);
  EXPECT_EQ(working.debrid_accounts[2].user, "new");

  working.debrid_accounts.clear();
  page.sub_window.emplace();
  finish_account_window(working, page, Done{account(0)});
  EXPECT_EQ(working.debrid_accounts.at(0).id, 1U) << "an empty list starts at 1";

  page.sub_window.emplace();
  auto cancel = page.sub_window->cancel;
  finish_account_window(working, page, Cancelled{});
  EXPECT_FALSE(page.sub_window);
  EXPECT_TRUE(cancel->load());
  EXPECT_EQ(working.debrid_accounts.size(), 1U);
}

TEST(AccountsPage, RowsTellASignInThatDoesNotReadFromALockedOne) {
  secrets::test::KeyHome home;
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    auto keychain = std::make_shared<secrets::test::FakeKeychain>();
    if (locked)
      keychain->probe_error = secrets::KeychainError(secrets::KeychainErrorKind::locked);
    secrets::SignInStore store{"TOV-test-unit", "0a1b2c3d", keychain, secrets::Enabled::yes,
                               secrets::Threaded::no};
    store.run_pass();
    // A sealed form that no longer opens is kept for "debrid/5".
    EXPECT_EQ(store.reveal("dpapi:AAAAAAAA", secrets::debrid_name(5)), "");
    ASSERT_TRUE(store.kept_reference("debrid/5"));
    std::vector<DebridAccount> accounts = {account(4, "fine"), account(5, "kept", ""),
                                           account(6, "gone", "")};
    auto rows = account_rows(accounts, store);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], (AccountRow{"AllDebrid", "fine", "premium"}));
    EXPECT_EQ(rows[1].state, locked ? "in the locked keyring" : "signed out: sign in again");
    EXPECT_EQ(rows[2].state, "signed out: sign in again");
    auto view = accounts_page_view(settings::Settings{}, AccountsPageState{}, store);
    EXPECT_EQ(view.where_kept,
              where_kept_text(locked ? secrets::StoreStatus::locked : secrets::StoreStatus::in_keychain));
    EXPECT_TRUE(view.where_kept);
    EXPECT_FALSE(view.repaint_after);
  }
  EXPECT_FALSE(where_kept_text(secrets::StoreStatus::checking));
  EXPECT_EQ(
      *where_kept_text(secrets::StoreStatus::locked),
      "The system keyring is locked and TOV doesn't unlock it, so sign-ins and passwords are kept in TOV's "
      "settings, which only you can read.");
}

TEST(AccountsPage, AStoreNotYetProbedShowsNoParagraphAndAsksAgainSoon) {
  secrets::test::KeyHome home;
  secrets::SignInStore store{"TOV-test-unit", "0a1b2c3d", std::make_shared<secrets::test::FakeKeychain>(),
                             secrets::Enabled::yes, secrets::Threaded::no};
  auto view = accounts_page_view(settings::Settings{}, AccountsPageState{}, store);
  EXPECT_FALSE(view.where_kept);
  EXPECT_EQ(view.repaint_after, 200ms);
}

} // namespace
} // namespace tov::options
