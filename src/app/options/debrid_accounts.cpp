/*
 * Turns the state of a sign-in and the list of accounts into plain values to draw, and applies the
 * user's clicks to them. A sign-in starts when sign_in_in_browser or use_token publishes a busy
 * state and then hands the shared flow to a worker, whose later states reach account_window_view
 * as a copy. Once that copy holds SignedIn, press_ok builds the account from it, and
 * finish_account_window numbers it, appends it to the working list and closes the window. The
 * functions that take a SignInState read the caller's copy and need no lock, while pick_service
 * changes the shared flow and takes the lock itself.
 */
#include "app/options/debrid_accounts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/app/shared_ops.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/desktop/launch.hpp"
#include "app/secrets/credential.hpp"
#include "base/log.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::options {
namespace {

using namespace std::chrono_literals;

std::string tr(std::string_view text) {
  return std::string(i18n::tr(text));
}

// Keeps a page address or a user name reading left to right when the sentence around it is
// translated into a right-to-left language.
std::string ltr(std::string_view text) {
  return i18n::isolate_bidi(i18n::left_to_right_isolate, text);
}

} // namespace

std::string_view service_name(settings::DebridService service) {
  return debrid::display_name(debrid_service(service));
}

// Idle, SignedIn and Failed are not busy, so after a refusal the window's inputs come back and the
// user can try again.
bool busy(const debrid::SignInState& flow) {
  return std::holds_alternative<debrid::Starting>(flow) || std::holds_alternative<debrid::ShowCode>(flow) ||
         std::holds_alternative<debrid::Asking>(flow);
}

std::string time_left_text(Clock::time_point expires_at, Clock::time_point now) {
  // The cast drops the part of a second: 125.9 s left gives 125, shown as "2:05". The comparison
  // comes first so that a time already past gives 0 and not a negative remainder in the seconds.
  auto left =
      expires_at > now ? std::chrono::duration_cast<std::chrono::seconds>(expires_at - now).count() : 0;
  return fmt::format("{}:{:02}", left / 60, left % 60);
}

// Everything is derived from the one copy in `flow`, so the enabled controls and the texts of a
// frame can't disagree even if a worker publishes meanwhile. Idle matches no branch below and
// leaves the code and the status line empty.
AccountWindowView account_window_view(const AccountWindowState& state, const debrid::SignInState& flow,
                                      Clock::time_point now) {
  AccountWindowView view;
  const bool working = busy(flow);
  const bool premiumize = state.service == settings::DebridService::premiumize;
  view.service_enabled = !working;
  // Premiumize is signed in to with a pasted key only, which is also why its prompt doesn't begin
  // with "Or".
  view.browser_enabled = !working && !premiumize;
  view.token_enabled = !working;
  // A field of nothing but white space counts as empty here; the text itself stays as typed.
  view.use_token_enabled = !working && !text::trim(state.token).empty();
  view.prompt = premiumize ? tr("Paste your API key (from the service's Account page):")
                           : tr("Or paste your API token:");
  view.ok_enabled = std::holds_alternative<debrid::SignedIn>(flow);
  if (const auto* shown = std::get_if<debrid::ShowCode>(&flow)) {
    view.code = shown->code;
    view.code_paragraph =
        i18n::format_named(tr("Type this code at {page} and allow TOV; waiting for you (the code expires in "
                              "{time})."),
                           {{"page", ltr(shown->page)}, {"time", time_left_text(shown->expires_at, now)}});
    // The countdown shows whole seconds, so one frame a second is enough to keep it moving without
    // any input.
    view.repaint_after = 1s;
  } else if (std::holds_alternative<debrid::Starting>(flow) || std::holds_alternative<debrid::Asking>(flow)) {
    view.status = tr("Asking the service...");
  } else if (const auto* signed_in = std::get_if<debrid::SignedIn>(&flow)) {
    view.status = i18n::format_named(tr("Signed in as {user} ({state})"),
                                     {{"user", ltr(signed_in->user)}, {"state", signed_in->state}});
  } else if (const auto* failed = std::get_if<debrid::Failed>(&flow)) {
    view.status = failed->message;
    view.status_failed = true;
  }
  return view;
}

void pick_service(AccountWindowState& state, settings::DebridService service) {
  // Choosing the same service again must not wipe a token already typed or a sign-in already
  // finished.
  if (service == state.service)
    return;
  state.service = service;
  state.token.clear();
  std::lock_guard hold(state.flow->lock);
  // Back to Idle, because a SignedIn left from the previous service would keep OK enabled, and
  // press_ok would then join the newly picked service to the other one's user and credential.
  state.flow->state = debrid::Idle{};
}

void sign_in_in_browser(AccountWindowState& state, const SignInStarter& start,
                        const debrid::Repaint& repaint) {
  // The worker is given this same flag and stops when it reads true, so it is cleared before the
  // start.
  state.cancel->store(false);
  // Published before the worker exists: the window is busy at once, and this state can't overwrite
  // one the worker has published.
  debrid::publish_flow_state(*state.flow, debrid::Starting{}, repaint);
  if (start.browser)
    start.browser(debrid_service(state.service), state.flow, state.cancel, repaint);
}

// The token starter takes no cancel flag, so closing the window doesn't reach this check. The
// worker gets its own shared pointer to the flow and can still publish after the window has gone.
void use_token(AccountWindowState& state, const SignInStarter& start, const debrid::Repaint& repaint) {
  debrid::publish_flow_state(*state.flow, debrid::Asking{}, repaint);
  if (start.token)
    start.token(debrid_service(state.service), state.flow, state.token, repaint);
}

void copy_code(const debrid::SignInState& flow) {
  if (const auto* shown = std::get_if<debrid::ShowCode>(&flow))
    app::copy_text(shown->code);
}

void open_code_page(const debrid::SignInState& flow) {
  if (const auto* shown = std::get_if<debrid::ShowCode>(&flow))
    open_page(shown->page);
}

std::string token_page(settings::DebridService service) {
  switch (service) {
  case settings::DebridService::real_debrid:
    return "https://real-debrid.com/apitoken";
  case settings::DebridService::all_debrid:
    return "https://alldebrid.com/apikeys";
  case settings::DebridService::premiumize:
    return "https://www.premiumize.me/account";
  }
  // Reached only by a value outside the enumeration; it gets the page of the service a new window
  // starts with.
  return "https://real-debrid.com/apitoken";
}

void open_page(std::string_view address) {
  if (app::offscreen_on())
    return;
  // What is opened is the address page_to_open gives back, not the text passed in.
  auto page = debrid::page_to_open(address);
  if (!page) {
    log::logger("tolvane::app")->warn("options: not opening a page that is no web address");
    return;
  }
  launch::open_detached(*page);
}

AccountWindowResult press_ok(const AccountWindowState& state, const debrid::SignInState& flow) {
  const auto* signed_in = std::get_if<debrid::SignedIn>(&flow);
  if (!signed_in)
    return KeepOpen{};
  return Done{settings::DebridAccount{0, state.service, true, signed_in->user, signed_in->state,
                                      signed_in->credential}};
}

AccountWindowResult press_cancel() {
  return Cancelled{};
}

std::vector<AccountRow> account_rows(const std::vector<settings::DebridAccount>& accounts,
                                     secrets::SignInStore& store) {
  std::vector<AccountRow> rows;
  // Asked for at most once per call, and only when some credential doesn't read: with three
  // accounts of which two fail, the store's status is read once and serves both rows.
  std::optional<secrets::StoreStatus> status;
  for (const auto& account : accounts) {
    AccountRow row{std::string(service_name(account.service)), account.user, {}};
    if (secrets::credential_from_value(account)) {
      row.state = account.state;
    } else {
      if (!status)
        status = store.status();
      // Both conditions are needed for the keyring text: a locked keyring alone doesn't show that
      // this account's sign-in is in it, and then the row asks for a new sign-in.
      const bool kept = store.kept_reference(secrets::debrid_name(account.id));
      row.state = kept && *status == secrets::StoreStatus::locked ? tr("in the locked keyring")
                                                                  : tr("signed out: sign in again");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> where_kept_text(secrets::StoreStatus status) {
  // The Linux stores in place of Windows Credential Manager and the
  // encryption for the Windows user: the Secret Service keyring, and
  // sealing with the user's own key.
  switch (status) {
  case secrets::StoreStatus::in_keychain:
    return tr("Sign-ins and passwords are kept in the system keyring.");
  case secrets::StoreStatus::portable:
    return tr("This portable copy keeps sign-ins and passwords in its own settings, encrypted for your user "
              "account.");
  case secrets::StoreStatus::locked:
    return tr("The system keyring is locked and TOV doesn't unlock it, so sign-ins and passwords are kept in "
              "TOV's settings, which only you can read.");
  case secrets::StoreStatus::no_keychain:
    return tr("The system keyring didn't answer, so sign-ins and passwords are kept in TOV's settings, "
              "encrypted for your user account.");
  // No text for these two: accounts_page_view takes the empty result as "not known yet" and keeps
  // asking for frames.
  case secrets::StoreStatus::checking:
  case secrets::StoreStatus::unprobed:
    break;
  }
  return std::nullopt;
}

AccountsPageView accounts_page_view(const settings::Settings& working, const AccountsPageState& page,
                                    secrets::SignInStore& store) {
  AccountsPageView view;
  view.rows = account_rows(working.debrid_accounts, store);
  const std::size_t count = working.debrid_accounts.size();
  // The selection is an index that can outlast its row, so it counts only below the row count.
  // With three rows, index 2 can move up, but not down, since 2 + 1 is not below 3.
  const bool selected = page.selected && *page.selected < count;
  view.remove_enabled = selected;
  view.up_enabled = selected && *page.selected > 0;
  view.down_enabled = selected && *page.selected + 1 < count;
  view.torrents_enabled = working.debrid_on;
  view.where_kept = where_kept_text(store.status());
  if (!view.where_kept)
    view.repaint_after = 200ms;
  return view;
}

void page_actions(settings::Settings& working, AccountsPageState& page, const PageClicks& clicks) {
  auto& accounts = working.debrid_accounts;
  if (clicks.add)
    // A window held before is dropped: a worker of it runs to its end and
    // publishes into a state nobody draws.
    page.sub_window.emplace();
  // The index is checked again here rather than relying on the view, as everything below uses it
  // to reach into the list.
  if (!page.selected || *page.selected >= accounts.size())
    return;
  const std::size_t at = *page.selected;
  if (clicks.remove) {
    accounts.erase(accounts.begin() + static_cast<std::ptrdiff_t>(at));
    // Cleared, as the same index would now mean the next account and a second click would remove
    // that one too.
    page.selected.reset();
  } else if (clicks.up && at > 0) {
    std::swap(accounts[at], accounts[at - 1]);
    // The selection follows the moved account, so repeated clicks carry the same one further.
    page.selected = at - 1;
  } else if (clicks.down && at + 1 < accounts.size()) {
    std::swap(accounts[at], accounts[at + 1]);
    page.selected = at + 1;
  }
}

void finish_account_window(settings::Settings& working, AccountsPageState& page, AccountWindowResult result) {
  if (std::holds_alternative<KeepOpen>(result) || !page.sub_window)
    return;
  if (auto* done = std::get_if<Done>(&result)) {
    std::uint64_t next = 1;
    // The whole list is searched because moving rows leaves the ids unsorted: ids 4, 9, 2 take
    // `next` through 5, 10, 10, and the new account gets 10.
    for (const auto& account : working.debrid_accounts)
      next = std::max(next, account.id + 1);
    done->account.id = next;
    working.debrid_accounts.push_back(std::move(done->account));
  } else {
    // Raised before the reset below, which drops the window's own pointer to the flag; a browser
    // worker sees it through the pointer it was given.
    page.sub_window->cancel->store(true);
  }
  page.sub_window.reset();
}

} // namespace tov::options
