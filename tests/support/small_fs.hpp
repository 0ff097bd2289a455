#pragma once
// A small memory file system of one test's own (a tmpfs mounted on a fresh
// folder), to meet a full disk or a read-only folder as a user does; root
// alone may mount it. Unmounted and removed with the object.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace tov::test {

class SmallFs {
public:
  // None, with `why` set, where mounting is not allowed here.
  static std::unique_ptr<SmallFs> mount(std::size_t bytes, std::string& why) {
    auto out = std::unique_ptr<SmallFs>(new SmallFs());
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", out->dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
      return nullptr;
    }
    out->mounted_ = true;
    return out;
  }
  SmallFs(const SmallFs&) = delete;
  SmallFs& operator=(const SmallFs&) = delete;
  ~SmallFs() {
    if (mounted_)
      ::umount2(dir_.path().c_str(), MNT_DETACH);
  }

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return dir_.path() / child; }

  // Mounted read-only (true) or writable again (false); false when refused.
  bool read_only(bool on) {
    const unsigned long flags = MS_REMOUNT | (on ? MS_RDONLY : 0);
    return ::mount("tmpfs", dir_.path().c_str(), "tmpfs", flags, nullptr) == 0;
  }

  // Fills the rest of the room with one file, `name`; its size.
  std::size_t fill(const std::string& name) {
    const std::filesystem::path file = dir_.path() / name;
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
      return 0;
    static const char block[4096] = {};
    std::size_t written = 0;
    while (true) {
      const std::size_t n = std::fwrite(block, 1, sizeof block, out);
      written += n;
      if (n < sizeof block)
        break;
      if (std::fflush(out) != 0)
        break;
    }
    std::fclose(out);
    return written;
  }

private:
  SmallFs() = default;
  TempDir dir_;
  bool mounted_ = false;
};

} // namespace tov::test
