#pragma once
// Private to engine/download: only its own files include this header.
// The free-name search for new downloads: before a download is started under
// a name that may be taken, its stem is tried, then "stem (1)", "stem (2)"...
// until a test calls the candidate free. Besides the folder's entries, a
// candidate is taken by a download that is just starting (its claimed target)
// and by a download of the list in the same folder with the same stem, so
// that two downloads added together never end up with one name.
//
// The download list and the starting downloads are reached through the two
// small interfaces below, which the application implements over its list and
// the registry of claimed targets. Runs on the caller's thread; reading the
// folder blocks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tov::naming {

class ReservedPaths;

// One download of the list, as the search sees it.
struct ListedDownload {
  std::uint64_t id = 0;
  std::filesystem::path dest; // the full target path
};

// The downloads of the list.
class ListDownloads {
public:
  virtual ~ListDownloads() = default;
  // Calls `visit` for each download in list order until it returns true.
  virtual void visit(const std::function<bool(const ListedDownload&)>& visit) const = 0;
  // Whether the download still holds its target name (it runs, its file
  // exists, or it has progress of its own). Asked only when needed: it may
  // look at the disk.
  virtual bool holds_name(std::uint64_t id) const = 0;
};

// Downloads that are starting and have claimed their target.
class StartingDownloads {
public:
  virtual ~StartingDownloads() = default;
  virtual bool is_claimed(const std::filesystem::path& target) const = 0;
};

// The program's registry of claimed targets.
class ClaimedTargets final : public StartingDownloads {
public:
  explicit ClaimedTargets(const ReservedPaths& reserved) : reserved_(reserved) {}
  bool is_claimed(const std::filesystem::path& target) const override;

private:
  const ReservedPaths& reserved_;
};

// How the list's downloads take a name.
enum class ListRule {
  // Only a download that still holds its name takes it, and the download
  // being named is never compared with itself (starting a download).
  held_names,
  // Every download of the list takes its name (the dialogs, which propose
  // names before anything starts).
  every_name,
};

struct NameContext {
  std::filesystem::path folder;
  std::string suffix;                // the extension with its dot, or empty
  std::vector<std::string> existing; // the folder's entry names, lower-cased
  const ListDownloads* items = nullptr;
  const StartingDownloads* starting = nullptr;
  std::optional<std::uint64_t> own; // the download being named (held_names only)
};

// The folder's entry names, lower-cased, for NameContext::existing; entries
// whose names cannot be read are passed over, an unreadable folder gives none.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

// Whether the stem `candidate` is free in the context.
bool name_is_free(const NameContext& context, std::string_view candidate, ListRule rule);

// The first of stem, "stem (1)", "stem (2)", ... that `is_free` accepts.
std::string first_free_stem(std::string_view stem, const std::function<bool(std::string_view)>& is_free);

// The dialogs' predicate for names proposed together: a candidate is free
// unless its lower-cased form is among the names already taken (filled by
// the caller) or the folder's path for it with the extension is claimed in
// `reserved`, which must outlive the predicate.
class CandidateIsFree {
public:
  CandidateIsFree(std::filesystem::path folder, std::unordered_set<std::string> taken, std::string extension,
                  const ReservedPaths& reserved)
      : folder_(std::move(folder)), taken_(std::move(taken)), extension_(std::move(extension)),
        reserved_(&reserved) {}
  bool operator()(std::string_view candidate) const;

private:
  std::filesystem::path folder_;
  std::unordered_set<std::string> taken_;
  std::string extension_;
  const ReservedPaths* reserved_;
};

} // namespace tov::naming
