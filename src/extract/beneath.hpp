#pragma once
// Opening folders below a directory descriptor one component at a time,
// never following a link: a link on the way (put there by an archive's
// earlier member or by anyone else meanwhile) is reported, not entered, so
// nothing reached this way can lie outside the starting folder.
//
// Threads: any; each call blocks on the file system.

#include <filesystem>
#include <string>
#include <variant>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::extract {

struct ThroughLink {};

enum class Make : bool { nothing, folders };

// The folder `relative` below `dir` (plain components only), created with
// its missing parents when asked; ThroughLink when a component is a link.
// An empty `relative` opens `dir` again.
Result<std::variant<platform::UniqueFd, ThroughLink>>
open_beneath(int dir, const std::filesystem::path& relative, Make make);

namespace safe {
// The first free "name (n).ext" in the folder `dir`.
std::string free_name_at(int dir, const std::string& name);
} // namespace safe

} // namespace tov::extract
