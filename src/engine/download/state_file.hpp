#pragma once
// Private to engine/download: only its own files include this header.
// The resume state file of one download while its job runs. It sits beside
// the part file in a folder the user owns, where a link or someone else's
// file may wait at its name: it is written without following a link there,
// and only the file this job wrote (or found and took as its own when it
// began) is ever replaced or removed.
//
// Threads: any; save, remove and on_disk block (run them on the blocking
// pool). The identity of the job's file is guarded by a mutex; a job's saves
// never overlap.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>

#include "engine/core/disk_calls.hpp"
#include "engine/download/state.hpp"
#include "i18n/save.hpp"

namespace tov::download {

class StateFile {
public:
  // `own` is the file at `path` that the job takes as its own, if any.
  explicit StateFile(std::filesystem::path path, std::optional<i18n::FileIdentity> own = std::nullopt,
                     const DiskCalls& calls = DiskCalls::system())
      : path_(std::move(path)), calls_(&calls), own_(own) {}

  const std::filesystem::path& path() const { return path_; }

  // Writes the state whole. Something else at the name (a link, a file
  // this job did not write) stays, and the save fails with kind
  // already_exists.
  std::expected<void, i18n::IoError> save(const state::ResumeState& state);

  // Removes the file while it is still the job's own; anything else at the
  // name stays. A failure is ignored: a stale state file is refused on resume.
  void remove();

  // Whether the job's own file is at the name.
  bool on_disk() const;

private:
  std::optional<i18n::FileIdentity> own() const;

  const std::filesystem::path path_;
  const DiskCalls* calls_;
  mutable std::mutex mutex_;
  std::optional<i18n::FileIdentity> own_;
};

} // namespace tov::download
