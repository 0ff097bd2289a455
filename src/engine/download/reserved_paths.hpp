#pragma once
// The registry of target paths that running downloads have claimed, so that
// two downloads never write the same file. Each program's engine context
// holds one; the application's naming asks it too. A download holds its
// `PathClaim` while it runs; the claim ends with the download, whatever the
// outcome. Nothing of it is stored.
//
// Paths are the same member when they are equal component by component:
// doubled separators, a trailing separator and "." components make no
// difference; names are compared exactly (letter case counts). ".." is not
// resolved: that would need the file system, and a claim is a promise about
// a text the download itself will open.
//
// Any thread: each operation holds the registry's mutex for one lookup,
// insertion or removal and does no file-system work under it. Only the
// answer of `reserve` counts: a path reported free may be claimed by
// another download before the caller claims it.

#include <filesystem>
#include <optional>
#include <string>

#include <memory>
#include <optional>
#include <string>

namespace tov::naming {

// The claimed paths behind a registry and its claims.
struct ClaimTable;

// The one claim on a path; moving it hands the claim on, dropping it
// releases the path. A claim may outlive its registry.
class PathClaim {
public:
  PathClaim(PathClaim&& other) noexcept = default;
  PathClaim& operator=(PathClaim&& other) noexcept;
  PathClaim(const PathClaim&) = delete;
  PathClaim& operator=(const PathClaim&) = delete;
  ~PathClaim();

  const std::filesystem::path& path() const { return path_; }

private:
  friend class ReservedPaths;
  PathClaim(std::shared_ptr<ClaimTable> table, std::filesystem::path path)
      : table_(std::move(table)), path_(std::move(path)) {}
  void release();

  std::shared_ptr<ClaimTable> table_; // none once moved from or released
  std::filesystem::path path_;
};

class ReservedPaths {
public:
  ReservedPaths();
  ReservedPaths(const ReservedPaths&) = delete;
  ReservedPaths& operator=(const ReservedPaths&) = delete;

  // Claims the path; none when another claim holds it already.
  std::optional<PathClaim> reserve(const std::filesystem::path& path);
  // Whether a claim holds the path.
  bool is_reserved(const std::filesystem::path& path) const;

private:
  std::shared_ptr<ClaimTable> table_;
};

// Ends the claim now; the same as dropping it.
void release_path(PathClaim claim);

// The path as the registry compares it: "/a//./b/" gives "/a/b", and a
// relative path is taken from the current folder, so "b" there is "/a/b"
// too.
std::string path_key(const std::filesystem::path& path);

} // namespace tov::naming
