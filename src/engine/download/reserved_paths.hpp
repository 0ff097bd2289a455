#pragma once
// Private to engine/download: only its own files include this header.
// The process-wide registry of target paths that running downloads have
// claimed, so that two downloads never write the same file. A download holds
// its `PathClaim` while it runs; the claim ends with the download, whatever
// the outcome. Nothing of it is stored.
//
// Paths are the same member when they are equal component by component:
// doubled separators, a trailing separator and "." components make no
// difference; names are compared exactly (letter case counts). ".." is not
// resolved: that would need the file system, and a claim is a promise about
// a text the download itself will open.
//
// Any thread: each operation holds the registry's mutex for one lookup,
// insertion or removal and does no file-system work under it. Only the
// answer of reserve_path counts: a path reported free may be claimed by
// another download before the caller claims it.

#include <filesystem>
#include <optional>
#include <string>

namespace tov::naming {

// The one claim on a path; moving it hands the claim on, dropping it
// releases the path.
class PathClaim {
public:
  PathClaim(PathClaim&& other) noexcept : path_(std::move(other.path_)), held_(other.held_) {
    other.held_ = false;
  }
  PathClaim& operator=(PathClaim&& other) noexcept;
  PathClaim(const PathClaim&) = delete;
  PathClaim& operator=(const PathClaim&) = delete;
  ~PathClaim();

  const std::filesystem::path& path() const { return path_; }

private:
  friend std::optional<PathClaim> reserve_path(const std::filesystem::path& path);
  explicit PathClaim(std::filesystem::path path) : path_(std::move(path)), held_(true) {}
  void release();

  std::filesystem::path path_;
  bool held_ = false;
};

// Claims the path; none when another claim holds it already.
std::optional<PathClaim> reserve_path(const std::filesystem::path& path);

// Whether a claim holds the path.
bool is_reserved(const std::filesystem::path& path);

// Ends the claim now; the same as dropping it.
void release_path(PathClaim claim);

// The path as the registry compares it: "/a//./b/" gives "/a/b", and a
// relative path is taken from the current folder, so "b" there is "/a/b"
// too.
std::string path_key(const std::filesystem::path& path);

} // namespace tov::naming
