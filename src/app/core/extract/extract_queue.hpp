#pragma once
// Which finished downloads are archives, when every volume of a split set
// is there, and the jobs that extract them one at a time; the password
// prompt's answer; the sentence that says why an extraction failed.
//
// Threads: the application object's owner.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/item.hpp"
#include "extract/error.hpp"
#include "extract/volumes.hpp"

namespace tov::app {
struct App;
} // namespace tov::app

namespace tov::extractq {

bool is_archive(std::string_view file_name);

// Queues a job for the download's archive once it and every volume of its
// set are complete; does nothing otherwise. `manual`: the Extract command.
void queue_finished_archive(app::App& app, std::uint64_t id, bool manual);

// The index of the first download at or after `from` whose target lies in
// `folder` (an empty folder: a download without a target), that carries
// `package`, and whose file name reads as a volume of `set`: the same kind
// and the same base name in lower case. Called again from the next index
// it walks the whole set.
std::optional<std::size_t> volume_set_member(const std::vector<model::Item>& items, std::size_t from,
                                             const std::filesystem::path& folder,
                                             std::optional<std::uint64_t> package, const extract::VolumeSet& set);

// The password window's answer for the job waiting on it; none: cancelled.
void password_answer(app::App& app, std::optional<std::string> password);

// The most recent completed download that starts an extraction.
std::optional<std::uint64_t> next_finished_archive(const app::App& app);

// "Couldn't extract {name}: {why}".
std::string problem_text(std::string_view archive_name, const extract::ExtractError& error);

// The 7-Zip program: TOV_TEST_7ZIP when set (empty or "none": none), else
// 7zz, 7z or 7za on the PATH.
std::optional<std::filesystem::path> find_7zip();

} // namespace tov::extractq
