#pragma once
// A folder whose file reads the test can hold: held_files.py (python3-fuse)
// mounts a mirror of a backing folder there, and while the test holds it
// every read of a file's contents waits. Whatever reads those files, a
// torrent's check of its files, stands still until the test lets it go.
// Root alone may mount it; unmounted with the object.

#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/child.hpp"
#include "support/piped_child.hpp"

namespace tov::test {

class HeldFiles {
public:
  // Mirrors `backing` at `mountpoint` (made when missing). None, with `why`
  // set, where FUSE cannot mount here.
  static std::unique_ptr<HeldFiles> mount(const std::filesystem::path& backing,
                                          const std::filesystem::path& mountpoint, std::string& why) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      why = "FUSE cannot mount here: /dev/fuse is missing or closed to this user";
      return nullptr;
    }
    std::filesystem::create_directories(mountpoint);
    auto out = std::unique_ptr<HeldFiles>(new HeldFiles(mountpoint));
    if (!out->start(backing)) {
      why = "the FUSE helper (python3-fuse) could not be started";
      return nullptr;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!out->is_mounted()) {
      if (::waitpid(out->pid_, nullptr, WNOHANG) == out->pid_) {
        out->pid_ = -1;
        why = "FUSE cannot mount here: the helper ended without mounting (no CAP_SYS_ADMIN, or no "
              "python3-fuse)";
        return nullptr;
      }
      if (std::chrono::steady_clock::now() > until) {
        why = "FUSE cannot mount here: no mount within 10 s";
        return nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return out;
  }
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  ~HeldFiles() {
    // A helper that ended has no one to tell (and a write would raise SIGPIPE).
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
      pid_ = -1;
    if (in_) {
      if (pid_ > 0)
        ask("release");
      std::fclose(in_);
    }
    ::umount2(mountpoint_.c_str(), MNT_DETACH);
    end_child(pid_);
    if (out_)
      std::fclose(out_);
  }

  const std::filesystem::path& path() const { return mountpoint_; }

  // Reads from now on wait, until `release`.
  void hold() { ask("hold"); }
  void release() { ask("release"); }
  // Reads waiting now; reads asked for since the mount.
  int waiting() { return number("waiting"); }
  int reads() { return number("reads"); }

private:
  explicit HeldFiles(std::filesystem::path mountpoint) : mountpoint_(std::move(mountpoint)) {}

  bool start(const std::filesystem::path& backing) {
    pid_ = spawn_piped({"/usr/bin/python3", std::string(TOV_TESTS_DIR) + "/support/held_files.py",
                        backing.string(), mountpoint_.string()},
                       in_, out_);
    return pid_ > 0 && in_ && out_;
  }

  bool is_mounted() const {
    constexpr long k_fuse_magic = 0x65735546;
    struct statfs info {};
    return ::statfs(mountpoint_.c_str(), &info) == 0 && info.f_type == k_fuse_magic;
  }

  std::string ask(const std::string& command) {
    std::fputs((command + "\n").c_str(), in_);
    std::fflush(in_);
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, out_))
      return {};
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.pop_back();
    return line;
  }
  int number(const std::string& command) {
    const std::string answer = ask(command);
    return answer.empty() ? -1 : std::stoi(answer);
  }

  std::filesystem::path mountpoint_;
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

} // namespace tov::test
