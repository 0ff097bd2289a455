/*
 * Routes an address to one of three ends: the new-download window, a question about a duplicate,
 * or the download already listed. The login is stored first, then the list is searched and the
 * duplicate rule picks the way.
 */
#include "app/dialogs/file_info/intake.hpp"

#include <algorithm>

#include "app/core/actions/address_intake.hpp"
#include "app/core/actions/duplicate_rule.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/dialogs/duplicate/duplicate.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "base/log.hpp"

namespace tov::dialogs {
void take_typed_address(app::App& app, DialogStates& states, url::Url address,
                        std::optional<app::Login> login, std::shared_ptr<const ipc::Envelope> request) {
  app::remember_typed_login(app, address, login);
  // Compared without its password, so the same address typed with another password still meets the
  // download already listed.
  const std::string stored = address.without_password().serialize();
  auto found = std::ranges::find(app.items, stored, &model::Item::url);
  if (found == app.items.end()) {
    pass_typed_address(app, states, {std::move(address), std::move(request)});
    return;
  }
  // Copied out because removing the download below can invalidate `found`.
  const std::uint64_t id = found->id;
  switch (app::duplicate_step(app.settings.duplicate_action, app::existing_of(*found))) {
  case app::DuplicateStep::pass:
    break;
  case app::DuplicateStep::remove_then_pass:
  case app::DuplicateStep::replace_then_pass:
    // Both ways delete the old download with its files before the address goes on, so the new one
    // starts afresh.
    app::remove_download(app, id, app::DeleteFiles::yes);
    break;
  case app::DuplicateStep::show_existing:
    show_existing_download(app, id);
    return;
  case app::DuplicateStep::ask:
    ask_duplicate(app, states, {std::move(address), std::move(request)}, id);
    return;
  }
  pass_typed_address(app, states, {std::move(address), std::move(request)});
}

void pass_typed_address(app::App& app, DialogStates& states, PendingAdd add) {
  open_file_info(app, states, std::move(add));
}

void show_existing_download(app::App& app, std::uint64_t id) {
  app::open_existing_download(app, id);
}

} // namespace tov::dialogs
