#pragma once
// The "Debrid service accounts" page of the options window and its sign-in
// window "Add an account", without their drawing: what each frame shows
// (rows, texts, which controls are enabled) and what each control does. The
// page edits the options window's working list of accounts; nothing reaches
// the application until the options window is confirmed.
//
// The sign-in window starts one worker per browser sign-in or token check;
// the workers publish into the window's shared flow state, which the window
// copies under its lock every frame, and stop at their next look at the
// cancel flag once the window is cancelled.
//
// Threads: the UI thread; the flow state and the cancel flag are shared with
// the workers.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/secrets/account_specs.hpp"
#include "app/secrets/sign_in_store.hpp"
#include "app/settings/settings.hpp"
#include "debrid/accounts.hpp"
#include "debrid/sign_in.hpp"

namespace tov::options {

using Clock = std::chrono::steady_clock;

// "Real-Debrid", "AllDebrid" or "Premiumize".
std::string_view service_name(settings::DebridService service);
using secrets::debrid_service;

// ---- The sign-in window ----

struct AccountWindowState {
  std::string token; // typed or pasted
  std::shared_ptr<debrid::SignInShared> flow = std::make_shared<debrid::SignInShared>();
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  settings::DebridService service = settings::DebridService::real_debrid;
};

// How the window starts its workers; the application gives its own (each
// starts a thread and returns at once).
struct SignInStarter {
  std::function<void(debrid::Service, std::shared_ptr<debrid::SignInShared>,
                     std::shared_ptr<std::atomic<bool>>, debrid::Repaint)>
      browser;
  std::function<void(debrid::Service, std::shared_ptr<debrid::SignInShared>, std::string token,
                     debrid::Repaint)>
      token;
};

// Starting, ShowCode and Asking.
bool busy(const debrid::SignInState& flow);

// What one frame of the window shows, from the flow state's copy.
struct AccountWindowView {
  bool service_enabled = false;
  bool browser_enabled = false; // "Sign in in the browser"
  // While the code is shown: the code, and "Type this code at {page} ...".
  std::optional<std::string> code;
  std::string code_paragraph;
  std::string prompt; // the caption over the token field
  bool token_enabled = false;
  bool use_token_enabled = false;
  std::string status; // the status line
  bool status_failed = false;
  bool ok_enabled = false;
  // The countdown moves: another frame is wanted after this.
  std::optional<std::chrono::milliseconds> repaint_after;
};

AccountWindowView account_window_view(const AccountWindowState& state, const debrid::SignInState& flow,
                                      Clock::time_point now);

// "m:ss" of the time left until `expires_at` (0:00 when past).
std::string time_left_text(Clock::time_point expires_at, Clock::time_point now);

// The controls. Each acts only when the view enables it.
void pick_service(AccountWindowState& state, settings::DebridService service);
void sign_in_in_browser(AccountWindowState& state, const SignInStarter& start,
                        const debrid::Repaint& repaint);
void use_token(AccountWindowState& state, const SignInStarter& start, const debrid::Repaint& repaint);
// "Copy code": the shown code to the clipboard.
void copy_code(const debrid::SignInState& flow);
// "Open the page": the shown page.
void open_code_page(const debrid::SignInState& flow);
// "Find my token": the service's own page of tokens or keys.
std::string token_page(settings::DebridService service);
// Opens a web address with the desktop's handler; nothing in off-screen test
// runs, and nothing for a text that is no http or https address (a page
// address may come from a service's answer).
void open_page(std::string_view address);

struct KeepOpen {};
struct Cancelled {};
struct Done {
  settings::DebridAccount account; // id 0 until the host numbers it
};
using AccountWindowResult = std::variant<KeepOpen, Cancelled, Done>;

// OK (only while signed in): the new account; Cancel: cancelled.
AccountWindowResult press_ok(const AccountWindowState& state, const debrid::SignInState& flow);
AccountWindowResult press_cancel();

// ---- The accounts page ----

struct AccountsPageState {
  std::optional<std::size_t> selected; // a row counts as selected below the row count
  std::optional<AccountWindowState> sub_window;
};

struct AccountRow {
  std::string service;
  std::string user;
  std::string state;
  friend bool operator==(const AccountRow&, const AccountRow&) = default;
};

// One row per account in list order. The state cell: the account's state
// text when its sign-in reads; else "in the locked keyring" when the keyring
// is locked and the store keeps the sign-in it could not read; else
// "signed out: sign in again".
std::vector<AccountRow> account_rows(const std::vector<settings::DebridAccount>& accounts,
                                     secrets::SignInStore& store);

struct AccountsPageView {
  std::vector<AccountRow> rows;
  bool remove_enabled = false;
  bool up_enabled = false;
  bool down_enabled = false;
  bool torrents_enabled = false; // the torrents switch follows `debrid_on`
  // Where sign-ins are kept; none while the store does not know yet.
  std::optional<std::string> where_kept;
  std::optional<std::chrono::milliseconds> repaint_after;
};

AccountsPageView accounts_page_view(const settings::Settings& working, const AccountsPageState& page,
                                    secrets::SignInStore& store);

// The paragraph for a store's state; none for 0 (not known yet) and values
// it never holds.
std::optional<std::string> where_kept_text(secrets::StoreStatus status);

// The buttons (and Delete in the list) clicked in one frame. "Add..." acts
// beside the others; of the rest only the first of remove, up, down acts.
struct PageClicks {
  bool add = false;
  bool remove = false; // "Remove", or Delete in the list
  bool up = false;
  bool down = false;
};
void page_actions(settings::Settings& working, AccountsPageState& page, const PageClicks& clicks);

// What the options sub-window host does with the window's result: a new
// account gets the largest id in the list plus 1 (1 for an empty list) and
// is appended; cancelled raises the cancel flag, so that a running worker
// stops. Either closes the window.
void finish_account_window(settings::Settings& working, AccountsPageState& page, AccountWindowResult result);

} // namespace tov::options
