#pragma once
// Setting a download of the list running with the engine, continuing it
// from its resume state when it has one, and keeping two downloads of the
// list from ever writing the same file.
//
// Threads: the application object's owner.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "engine/download/reserved_paths.hpp"

namespace tov::download {
struct KeptAnswer; // the engine's answer a new-download window's probe kept
}

namespace tov::app {

// Starts the download `id` unless it runs already or is complete; its
// status, log and task record the outcome. The id leaves `user_paused`.
// With `open` set, a download that started (or a helper run, whose failure
// the window shows) gets its progress window unless it has one. `kept` is
// an answer the server already gave for the address (the new-download
// window's look at it): a new download reads on from it when it still fits.
void start_download(App& app, std::uint64_t id, OpenStatus open = OpenStatus::no,
                    std::shared_ptr<download::KeptAnswer> kept = nullptr);

// Asks for the download's progress window (one per download; an open one
// stays as it is).
void add_status_window(App& app, std::uint64_t id);

// Marks `item` as failed to start with `text`, tried now.
void fail_download(App& app, model::Item& item, std::string text);

// Renames the download when another download of the same folder holds its
// target path (compared without letter case). Downloads with bytes or a
// resume state of their own keep their names.
void find_free_file_name(App& app, std::uint64_t id);

// A fitted, free name in `folder` that is not in `taken` nor claimed in
// `claimed`; adds it to `taken`.
std::filesystem::path free_name_in_set(const std::filesystem::path& folder, std::string_view name,
                                       std::set<std::filesystem::path>& taken,
                                       const naming::ReservedPaths& claimed);

// A fitted, free name in `folder`, past the targets the program's running
// downloads claimed (none without an engine); none when every name the
// search tried is taken.
std::optional<std::filesystem::path> fit_free_name(const App& app, const std::filesystem::path& folder,
                                                   std::string_view name);

} // namespace tov::app
