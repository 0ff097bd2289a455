#pragma once
// The target a new download is offered: a name in its folder that nothing
// holds yet. A download of the list names it (finished or not, running or
// stopped), or the disk has a file, a part file or a resume state of that
// name, or a running download has claimed it: then "stem (n).ext" for the
// first n that is free. A new download that took a held name would write
// into another download's files, and taking it out again would delete them.
//
// Threads: the application object's owner (a few file-system queries).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tov::app {

struct App;

// The fitted, free target for `name` in `folder`. `own` is the target of the
// asker's own download, which is free for it. When every name the search
// tries is held, the fitted name as asked: the download's start then says so.
std::filesystem::path free_target(const App& app, const std::filesystem::path& folder, std::string_view name,
                                  const std::optional<std::filesystem::path>& own = std::nullopt);

// Whether nothing holds `target` (as above).
bool target_is_free(const App& app, const std::filesystem::path& target,
                    const std::optional<std::filesystem::path>& own = std::nullopt);

// Whether a download of the list other than `id` has `target`, or a running
// download has claimed it: what lies there is not `id`'s to delete.
bool target_held_by_other(const App& app, std::uint64_t id, const std::filesystem::path& target);

} // namespace tov::app
