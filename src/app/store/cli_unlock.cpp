#include "app/store/cli_unlock.hpp"

#include "app/secrets/account_specs.hpp"
#include "app/store/list_file.hpp"
#include "app/store/list_settings.hpp"

namespace tov::store {
namespace {

// The list file, else "downloads.json.bak", "downloads.json.1.bak",
// "downloads.json.2.bak": the first that reads.
std::optional<settings::Settings> stored_settings(const std::filesystem::path& list_path) {
  if (auto read = store::read_list_settings(list_path))
    return read;
  for (unsigned n : {0u, 1u, 2u})
    if (auto read = store::read_list_settings(store::backup_path(list_path, n)))
      return read;
  return std::nullopt;
}

} // namespace

Task<CliUnlock> unlocker_for_list(std::optional<std::filesystem::path> list_path, url::Url address,
                                  download::EngineSettings settings,
                                  std::shared_ptr<const debrid::ServiceCalls> calls) {
  if (!list_path)
    co_return CliUnlock{};
  // Reading files is blocking work: it goes to the blocking pool.
  auto read = [path = *list_path] { return stored_settings(path); };
  std::optional<settings::Settings> stored = co_await run_blocking(std::move(read));
  if (!stored || !stored->debrid_on)
    co_return CliUnlock{};
  auto specs = secrets::enabled_account_specs(*stored);
  if (specs.empty())
    co_return CliUnlock{};

  auto client = debrid::http_client(settings, debrid::api_bases(), std::move(calls));
  if (!client)
    co_return CliUnlock{download::AccountLookupError{
        download::AccountLookupError::Kind::client, std::move(client.error()), {}}};
  debrid::AccountTable table = debrid::new_account_table();
  debrid::set_accounts(table, std::move(specs), *client);

  auto listed = co_await debrid::supported_hosts(table, CancelToken{});
  if (auto unlocker = debrid::unlocker_for(table, address))
    co_return CliUnlock{std::move(unlocker)};
  if (listed)
    co_return CliUnlock{};
  co_return CliUnlock{download::AccountLookupError{
      download::AccountLookupError::Kind::host_list, debrid::host_list_fault_text(listed.error().why),
      std::string(debrid::display_name(listed.error().service))}};
}

Task<CliUnlock> unlocker_for_cli(url::Url address, download::EngineSettings settings) {
  co_return co_await unlocker_for_list(store::list_file_path(), std::move(address), std::move(settings));
}

download::AccountLookup cli_lookup() {
  return [](url::Url address, download::EngineSettings settings) -> Task<download::LookupAnswer> {
    CliUnlock found = co_await unlocker_for_cli(std::move(address), std::move(settings));
    if (auto* unlocker = std::get_if<std::shared_ptr<download::AccountUnlocker>>(&found))
      co_return std::move(*unlocker);
    if (auto* error = std::get_if<download::AccountLookupError>(&found))
      co_return std::unexpected(std::move(*error));
    co_return std::shared_ptr<download::AccountUnlocker>{};
  };
}

} // namespace tov::store
