/*
 * Carries an update from the list of release files to the installed program in one chain of
 * coroutines. The detached outer task awaits the download step, which awaits the fetch and then
 * passes the checked file to the installer on the blocking pool. Errors of the fetch travel as
 * expected values and become a failure text one level up. The window and the task share the
 * progress counters, the installing flag, the slot and the stop token. The wake function is called
 * when the install begins and again once the result is stored.
 */
#include "app/core/help/update_download.hpp"

#include <system_error>

#include <fmt/format.h>

#include "app/store/update_leftovers.hpp"
#include "base/co_try.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "tools/release.hpp"
#include "tools/release_sources.hpp"
#include "tools/tools_folder.hpp"

namespace tov::update {
namespace fs = std::filesystem;

namespace {

std::vector<tools::Asset> assets_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<tools::Asset> assets;
  for (const auto& [name, address] : pairs)
    assets.push_back({name, address});
  return assets;
}

// `request` and `folder` are references held across suspensions, so the caller must keep both
// alive until the task ends; download_update does so by awaiting it with both in its own frame.
Task<std::expected<fs::path, tools::InstallError>>
fetch_release_file(const DownloadRequest& request, const fs::path& folder,
                   std::shared_ptr<tools::DownloadProgress> progress, CancelToken stop) {
  const std::vector<tools::Asset> assets = assets_of(request.assets);
  CO_TRY_ASSIGN(std::string list_url, tools::asset_url(assets, k_sums_asset));
  CO_TRY_ASSIGN(http::Client client, tools::make_client(request.settings, list_url));
  CO_TRY_ASSIGN(std::string signature_url, tools::asset_url(assets, k_sums_signature_asset));
  tools::SignatureCheck check = [](std::string_view bytes, std::string_view signature) {
    return tools::verify_app_signature(bytes, signature);
  };
  CO_TRY_ASSIGN(std::string list, co_await tools::fetch_signed_list(client, list_url, signature_url, check));
  // An older release's signed list handed out under a newer tag names the
  // older release only.
  if (!tools::list_names_release(list, request.version))
    co_return std::unexpected(tools::InstallError::other_release(request.version));
  // The digest may be read only after the signature and the release name have passed, since it
  // alone decides which bytes are accepted below.
  const auto expected = tools::sha256_from_list(list, request.asset);
  if (!expected)
    co_return std::unexpected(tools::InstallError::missing("checksum for " + request.asset));
  const fs::path target = folder / request.asset;
  // The suffix is appended to the file name ("app.bin" becomes "app.bin.download"). The final name
  // is thus given only to a file that passed its checksum, and the rename stays within one folder.
  const fs::path temporary = fs::path(target) += ".download";
  // Named before they are made: the next start removes them, and nothing
  // else in the folder.
  if (request.place.record) {
    std::vector<store::MadeEntry> made;
    std::error_code exists_ec;
    // The folder is noted only when it is not there yet, so one that existed before is not claimed
    // as made by the update. symlink_status does not follow links, so a dangling link counts as
    // present.
    if (!fs::exists(fs::symlink_status(folder, exists_ec)))
      made.push_back({folder, store::MadeKind::empty_folder});
    made.push_back({target, store::MadeKind::file});
    made.push_back({temporary, store::MadeKind::file});
    // Both names derive from the temporary file, not from the target, because the temporary path
    // is the one given to the download.
    made.push_back({naming::part_path(temporary), store::MadeKind::file});
    made.push_back({state::state_path(temporary), store::MadeKind::file});
    // A record that cannot be written ends the update here, before the folder or a file exists.
    if (auto noted = store::note_update_made(*request.place.record, made); !noted)
      co_return std::unexpected(tools::InstallError::io(noted.error().message()));
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    co_return std::unexpected(tools::InstallError::io(ec.message()));
  CO_TRY_ASSIGN(std::string address, tools::asset_url(assets, request.asset));
  const tools::Sha256 digest = *expected;
  CO_TRY(co_await tools::download_checked(request.settings, address, temporary, digest, std::move(progress),
                                          stop));
  // Replaces a file of that name left by an earlier download.
  fs::rename(temporary, target, ec);
  if (ec)
    co_return std::unexpected(tools::InstallError::io(ec.message()));
  tools::mark_of_the_web(target, address);
  co_return target;
}

} // namespace

Task<ApplyResult> download_update(DownloadRequest request, std::shared_ptr<tools::DownloadProgress> progress,
                                  std::shared_ptr<std::atomic<bool>> installing, std::function<void()> wake,
                                  CancelToken stop) {
  if (!request.place.updates)
    co_return ApplyFailed{"no data folder"};
  // NOTE: a build without the publisher's key verifies no release at all;
  // say so at once instead of fetching a list that cannot pass.
  if (tools::app_release_source().key.empty())
    co_return ApplyFailed{tools::InstallError::bad_signature().message() +
                          " (this build carries no publisher key)"};
  const fs::path folder = *request.place.updates;
  auto fetching = fetch_release_file(request, folder, std::move(progress), stop);
  auto fetched = co_await std::move(fetching);
  if (!fetched)
    co_return ApplyFailed{fetched.error().message()};
  // Last look at the stop token: apply_update is not given one, so a stop after this point no
  // longer prevents the install.
  if (stop.stopped())
    co_return ApplyFailed{"the update was cancelled"};
  // The flag is set before the wake so that the woken thread sees it; the release store pairs with
  // the acquire load in `installing()`.
  installing->store(true, std::memory_order_release);
  if (wake)
    wake();
  const fs::path file = *fetched;
  const tools::InstallKind kind = request.kind;
  const ApplyPlace place = request.place;
  // The job captures copies, so the pool thread does not read this coroutine's frame.
  auto install = [file, kind, place] { return apply_update(file, kind, place, real_folder_ops()); };
  auto installed = run_blocking(std::move(install));
  ApplyResult applied = co_await std::move(installed);
  co_return applied;
}

UpdateDownload UpdateDownload::start(Runtime& runtime, DownloadRequest request, std::function<void()> wake) {
  UpdateDownload download;
  // The lambda captures nothing on purpose: captures would live in the lambda object, which is
  // gone when `start` returns, whereas parameters are kept in the coroutine's frame until it
  // finishes.
  auto body = [](DownloadRequest request, std::shared_ptr<tools::DownloadProgress> progress,
                 std::shared_ptr<std::atomic<bool>> installing, ApplySlot slot, std::function<void()> wake,
                 CancelToken stop) -> Task<void> {
    // `wake` is copied here, not moved, because it is called once more after the result is stored.
    auto task = download_update(std::move(request), std::move(progress), std::move(installing), wake, stop);
    ApplyResult result = co_await std::move(task);
    slot.store(std::move(result));
    if (wake)
      wake();
  };
  runtime.detach(body(std::move(request), download.progress_, download.installing_, download.slot_,
                      std::move(wake), download.stop_));
  return download;
}

} // namespace tov::update
