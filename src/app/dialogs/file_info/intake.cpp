#include "app/dialogs/file_info/intake.hpp"

#include <algorithm>

#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/dialogs/add_url/model.hpp"
#include "app/dialogs/duplicate/duplicate.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "base/log.hpp"
#include "base/percent_encoding.hpp"

namespace tov::dialogs {
namespace {

namespace fs = std::filesystem;

addurl::Existing existing_of(const model::Item& item) {
  std::error_code ec;
  return {.complete = item.status == model::DownloadStatus::complete,
          .running = item.runtime.task != nullptr,
          .file_exists = fs::exists(item.dest, ec),
          .folder_exists = fs::is_directory(item.dest.parent_path(), ec)};
}

} // namespace

void take_typed_address(app::App& app, DialogStates& states, url::Url address,
                        std::optional<app::Login> login, std::shared_ptr<const ipc::Envelope> request) {
  remember_typed_login(app, address, login);
  const std::string stored = address.without_password().serialize();
  auto found = std::ranges::find(app.items, stored, &model::Item::url);
  if (found == app.items.end()) {
    pass_typed_address(app, states, {std::move(address), std::move(request)});
    return;
  }
  const std::uint64_t id = found->id;
  switch (addurl::duplicate_step(app.settings.duplicate_action, existing_of(*found))) {
  case addurl::DuplicateStep::pass:
    break;
  case addurl::DuplicateStep::remove_then_pass:
  case addurl::DuplicateStep::replace_then_pass:
    app::remove_download(app, id, app::DeleteFiles::yes);
    break;
  case addurl::DuplicateStep::show_existing:
    show_existing_download(app, id);
    return;
  case addurl::DuplicateStep::ask:
    ask_duplicate(app, states, {std::move(address), std::move(request)}, id);
    return;
  }
  pass_typed_address(app, states, {std::move(address), std::move(request)});
}

void remember_typed_login(app::App& app, const url::Url& address, const std::optional<app::Login>& login) {
  std::optional<settings::SiteLogin> entry;
  if (login)
    entry = addurl::login_entry(address, login->user, login->password);
  else if (address.password())
    entry = addurl::login_entry(address, url::percent_decode(address.username()),
                                url::percent_decode(*address.password()));
  if (!entry)
    return;
  addurl::remember_login(app.settings.site_logins, std::move(*entry));
  app.list_dirty = true;
}

void pass_typed_address(app::App& app, DialogStates& states, PendingAdd add) {
  open_file_info(app, states, std::move(add));
}

void show_existing_download(app::App& app, std::uint64_t id) {
  model::Item* item = app.find(id);
  if (!item)
    return;
  app.selection.ids = {id};
  app.selection.anchor = id;
  app.selection.focus = id;
  if (item->status == model::DownloadStatus::complete) {
    app.complete_notices.push_back(app::CompleteNotice{item->url, item->dest, item->runtime.notes, item->id,
                                                       item->size.value_or(item->downloaded)});
    return;
  }
  // Resumed, or already running: its progress window shows it.
  if (!item->runtime.task)
    app::start_download(app, id, app::OpenStatus::yes);
  else
    app::add_status_window(app, id);
}

} // namespace tov::dialogs
