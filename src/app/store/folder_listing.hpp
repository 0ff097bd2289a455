#pragma once
// Whether entries exist, answered from each folder's listing read once: the
// loader asks after the side files of every unfinished download, and with
// 100,000 of them one listing per folder takes the place of hundreds of
// thousands of lookups, nearly all of them for files that are not there.
//
// One thread; the answers are those of the moment each folder was read.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tov::store {

class FolderListing {
public:
  // Whether anything (a link too) is at `path`. From the folder's listing; a
  // folder that cannot be listed (no right to, say) is asked directly.
  // Taken as text: a path object per question would cost more than the
  // answer.
  bool present(std::string_view path);
  // The folder changed (an entry was renamed there): read it again.
  void forget(const std::filesystem::path& folder);

private:
  using Names = std::optional<std::unordered_set<std::string>>; // none: ask directly
  std::unordered_map<std::string, Names> folders_;
  // The folder asked about last and its names: downloads share folders.
  std::string last_folder_;
  const Names* last_names_ = nullptr;
};

} // namespace tov::store
