#pragma once
// A typed address, or one a browser's request brought, on its way to the
// list: a login given with it goes into the sign-in store, an address
// already in the list meets the duplicate rule, and the rest opens the
// new-download window.
//
// Threads: the UI thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "app/core/actions/address_intake.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "base/url.hpp"

namespace tov::dialogs {

void take_typed_address(app::App& app, DialogStates& states, url::Url address,
                        std::optional<app::Login> login,
                        std::shared_ptr<const ipc::Envelope> request = nullptr);

// A login typed with the address (or carried in it) goes into the sign-in
// store under the address's site (core/actions/address_intake.hpp).
using app::remember_typed_login;

// The address once the duplicate rule let it pass.
void pass_typed_address(app::App& app, DialogStates& states, PendingAdd add);

// The existing download shown: selected; a finished one gets its "Download
// complete" window, another one is resumed or watched in its progress window.
void show_existing_download(app::App& app, std::uint64_t id);

} // namespace tov::dialogs
