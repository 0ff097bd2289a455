#pragma once
// Files that helper runs read (cookie files, video information), kept in a
// private folder of this user: the folder is 0700, each file is made new
// (O_CREAT|O_EXCL|O_NOFOLLOW) with mode 0600, so no other user can read a
// sign-in or plant a file under a guessed name.
//
// Threads: any.

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace tov::tools {

// Deletes its file when dropped; a failure to delete is ignored.
class TempFile {
public:
  TempFile() = default;
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempFile& operator=(TempFile&& other) noexcept {
    if (this != &other) {
      remove();
      path_ = std::exchange(other.path_, {});
    }
    return *this;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { remove(); }

  const std::filesystem::path& path() const { return path_; }

private:
  void remove() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
      path_.clear();
    }
  }
  std::filesystem::path path_;
};

// The private folder: $XDG_RUNTIME_DIR/tolvane when that is ours, else a
// folder made with mkdtemp in the temporary folder; made once per process.
Result<std::filesystem::path> private_temp_dir();

// Writes `contents` to a new file `name` in the private folder; an existing
// file of that name is an error. A failed write leaves no file behind.
Result<TempFile> write_private_file(std::string_view name, std::string_view contents);

} // namespace tov::tools
