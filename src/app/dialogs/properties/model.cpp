/*
 * Fills the window's state from a download, turns the edited state into a change set, and applies
 * that set to the live item. confirm only compares and checks; apply_edit makes the changes and
 * looks the item up again by its id. Address, sign-in and resume state lean on one another, so the
 * new address goes in first, the sign-in is then stored under it, and a move starts last.
 */
#include "app/dialogs/properties/model.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "app/core/actions/address_intake.hpp"
#include "app/core/actions/move_rename.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/site_login.hpp"
#include "app/core/debrid/debrid_accounts.hpp"
#include "app/model/item_log.hpp"
#include "base/white_space.hpp"
#include "debrid/accounts.hpp"
#include "engine/download/job.hpp"
#include "engine/download/state.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/envelope.hpp"

namespace tov::dialogs::properties {
namespace {

namespace fs = std::filesystem;

// Drops the parser's reason for a refusal: callers here only need to know whether there is an
// address.
std::optional<url::Url> parsed(std::string_view address) {
  auto url = url::Url::parse(address);
  return url ? std::optional<url::Url>(std::move(*url)) : std::nullopt;
}

std::optional<settings::SiteLogin> login_for(const app::App& app, std::string_view address) {
  auto url = parsed(address);
  return url ? app::site_login_for(app.settings.site_logins, *url) : std::nullopt;
}

// Rewrites the resume state beside the target, when it can be read; a
// state that cannot be read or written is left as it is.
template <class Change> void rewrite_resume_state(const model::Item& item, Change change) {
  // The state's path follows from the item's present target, so these rewrites must run before a
  // move is started.
  const fs::path path = state::state_path(item.dest);
  auto stored = state::read_resume_state(path);
  if (!stored)
    return;
  change(*stored);
  (void)state::save_resume_state(*stored, path);
}

// The sign-in typed in the window is the download's own: kept under its
// server and user, and the address names that user from now on. A site
// login that covers the address and says the same is left as it is;
// clearing the user removes the download's own sign-in and the user from
// its address.
void store_login(app::App& app, std::string& address,
                 const std::optional<std::pair<std::string, std::string>>& login) {
  // An address that does not parse has no server to keep a sign-in under, so both the store and
  // the address stay untouched.
  auto url = parsed(address);
  if (!url)
    return;
  auto& logins = app.settings.site_logins;
  // Held by value, so its site can still be compared while entries are erased from the list below.
  const std::optional<settings::SiteLogin> covering = app::site_login_for(logins, *url);
  if (login && covering && covering->user == login->first && covering->password == login->second)
    return;
  // The download's former sign-in goes before the new one is stored, so a changed user does not
  // leave the old entry beside it. A covering login that is not a download's own stays.
  if (covering && app::is_own_login_site(covering->site))
    std::erase_if(logins, [&](const settings::SiteLogin& kept) { return kept.site == covering->site; });
  if (!login) {
    // An address that names no user is not serialized again and keeps its exact text.
    if (!url->username().empty() && url->set_username(""))
      address = url->serialize();
    return;
  }
  if (!url->set_username(login->first))
    return;
  // The address takes the new user only together with a stored entry, so the two agree.
  if (auto entry = app::login_entry(*url, login->first, login->second)) {
    app::remember_login(logins, std::move(*entry));
    address = url->serialize();
  }
}

// Builds a changed copy and swaps the pointer instead of writing into the shared envelope: whoever
// else holds the old one keeps seeing the old referer. A missing request counts as no referer, so
// clearing an absent referer creates no envelope.
void set_referer(model::Item& item, const std::optional<std::string>& referer) {
  const auto& request = item.runtime.request;
  if ((request ? request->referer : std::nullopt) == referer)
    return;
  auto changed = request ? std::make_shared<ipc::Envelope>(*request) : std::make_shared<ipc::Envelope>();
  changed->referer = referer;
  item.runtime.request = std::move(changed);
}

// Compared by components, a trailing separator or "." steps aside.
bool same_folder(const fs::path& a, const fs::path& b) {
  // Both "/d/a" and "/d/a/." become "/d/a/". The comparison looks at the text alone and does not
  // ask the disk, so a link and the folder it leads to count as different.
  return (a / "").lexically_normal() == (b / "").lexically_normal();
}

} // namespace

std::string window_name(std::uint64_t id) {
  return fmt::format("properties-{}", id);
}

PropertiesState first_state(app::App& app, const model::Item& item) {
  PropertiesState state{
      .id = item.id, .address = item.url, .description = item.description, .direct = item.direct};
  if (item.runtime.request && item.runtime.request->referer)
    state.referer = *item.runtime.request->referer;
  if (auto login = login_for(app, item.url)) {
    state.user = login->user;
    state.password = login->password;
  }
  // The lookup takes the address and not the item's direct switch, so the service is still named
  // for a download set to go directly, and the user can switch back.
  if (auto address = url::Url::parse(item.url))
    if (auto service = debrid::service_name_for(app::routing_view(app), *address))
      state.service = std::string(*service);
  return state;
}

// A running task decides, not the status text. A paused download with 10 bytes written can be
// edited but not moved; a finished one can be moved but not edited.
Editable editable(const model::Item& item) {
  Editable e;
  e.running = item.runtime.task != nullptr;
  e.complete = item.status == model::DownloadStatus::complete;
  e.editable = !e.running && !e.complete;
  e.can_move = !e.running && (e.complete || item.downloaded == 0);
  return e;
}

std::expected<url::Url, std::string> checked_address(std::string_view text) {
  auto url = parsed(text::trim(text));
  // Parsing alone is not enough: a well-formed address may still have a scheme the downloader does
  // not support.
  if (!url || !download::scheme_supported(*url))
    return std::unexpected(std::string(i18n::tr(k_bad_address)));
  return std::move(*url);
}

std::expected<PropertyEdit, std::string> confirm(const PropertiesState& state, const model::Item& item) {
  PropertyEdit edit{.id = state.id, .description = state.description, .folder = state.folder};
  // Judged on the item as it stands now. For a running or finished download the address is not
  // checked at all, so its text cannot hold back the other changes.
  if (editable(item).editable) {
    auto address = checked_address(state.address);
    if (!address)
      return std::unexpected(std::move(address.error()));
    // Compares the serialized form, so a difference that parsing evens out, such as spaces around
    // the text, is not a change.
    if (address->serialize() != item.url)
      edit.address = std::move(*address);
  }
  // A blank referer leaves the field unset, which apply_edit takes as removing the referer, not as
  // keeping it.
  if (std::string_view referer = text::trim(state.referer); !referer.empty())
    edit.referer = std::string(referer);
  // A password without a user is dropped, and the unset login clears the download's own sign-in
  // when applied.
  if (!state.user.empty())
    edit.login = std::pair{state.user, state.password};
  if (state.direct != item.direct)
    edit.direct = state.direct;
  return edit;
}

void apply_edit(app::App& app, const PropertyEdit& edit) {
  model::Item* item = app.find(edit.id);
  if (!item)
    return;
  item->description = edit.description;
  set_referer(*item, edit.referer);
  if (edit.direct) {
    item->direct = *edit.direct;
    // The stored final address belongs to the former route, so it goes back to the download's own
    // address.
    rewrite_resume_state(*item, [](state::ResumeState& s) { s.final_url = s.url; });
    model::item_log(
        *item, std::string(i18n::tr(*edit.direct ? "Set to download directly, not through the debrid account"
                                                 : "Set to download through the debrid account")));
  }
  if (edit.address) {
    const url::Url& address = *edit.address;
    rewrite_resume_state(*item, [&](state::ResumeState& s) {
      s.url = address.without_password();
      s.final_url = s.url;
    });
    // The host is wrapped as left-to-right text for the log sentence; an address without a host is
    // logged as "?".
    const std::string host = address.host_str() && !address.host_str()->empty()
                                 ? i18n::isolate_bidi(U'\u2066', *address.host_str())
                                 : std::string("?");
    model::item_log(*item, i18n::format_named(i18n::tr("Address changed to {host}"), {{"host", host}}));
    item->url = address.serialize();
    item->error.reset();
    // The error told of the old address. A failed download becomes a stopped one; other statuses
    // stay.
    if (item->status == model::DownloadStatus::error)
      item->status = model::DownloadStatus::stopped;
  }
  // The sign-in is the one the download goes with: under its address's
  // server, the new address's when it changed. The address then names its
  // user, and the resume state follows it.
  const std::string before = item->url;
  // Called without a login too, since that is how a cleared user reaches the store.
  store_login(app, item->url, edit.login);
  // Only a sign-in that altered the address needs this second rewrite. It sets url alone and
  // leaves final_url as it is.
  if (item->url != before)
    if (auto address = parsed(item->url))
      rewrite_resume_state(*item, [&](state::ResumeState& s) { s.url = address->without_password(); });
  // Picking the folder the file is already in starts no move, and neither does a folder for which
  // no free name is found.
  if (edit.folder && !same_folder(item->dest.parent_path(), *edit.folder)) {
    if (auto target = app::fit_free_name(app, *edit.folder, item->file_name))
      app::start_move(app, edit.id, std::move(*target));
  }
  app.list_dirty = true;
}

// The item's own name is shown under the picked folder; the name is fitted to what is free there
// only when the edit is applied.
fs::path shown_target(const PropertiesState& state, const model::Item& item) {
  return state.folder ? *state.folder / item.file_name : item.dest;
}

} // namespace tov::dialogs::properties
