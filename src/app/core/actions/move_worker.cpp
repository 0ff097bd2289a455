#include "app/core/actions/move_worker.hpp"

#include <array>
#include <cerrno>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

Result<platform::UniqueFd> create_temporary(const platform::FileCalls& calls, const fs::path& destination,
                                            mode_t mode, fs::path& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Hidden and beside the target, so the last step is a rename on one file
    // system and a crash leaves nothing under the target's name.
    std::string name = ".";
    name += destination.filename().string();
    name += ".tov-move-";
    name += std::to_string(random() % 1000000);
    temporary = destination.parent_path() / name;
    int fd = calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0)
      return platform::UniqueFd(fd);
    if (errno != EEXIST)
      return std::unexpected(Error::from_errno("open"));
  }
  return std::unexpected(Error::from_errno(EEXIST, "open"));
}

Result<void> copy_bytes(const platform::FileCalls& calls, int from, int to) {
  std::array<char, 1 << 16> buffer{};
  std::uint64_t offset = 0;
  while (true) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return std::unexpected(Error::from_errno("read"));
    if (got == 0)
      return {};
    auto written = platform::write_at(
        calls, to, offset, std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), std::size_t(got)));
    if (!written)
      return written;
    offset += std::uint64_t(got);
  }
}

// Copies to a temporary name, flushes it, then gives it the target's name
// without replacing anything there. On failure nothing is left at either.
Result<void> copy_into_place(const platform::FileCalls& calls, const fs::path& source,
                             const fs::path& destination) {
  platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in)
    return std::unexpected(Error::from_errno("open"));
  struct stat info {};
  if (::fstat(in.get(), &info) != 0)
    return std::unexpected(Error::from_errno("stat"));
  fs::path temporary;
  auto out = create_temporary(calls, destination, info.st_mode & 07777, temporary);
  if (!out)
    return std::unexpected(out.error());
  auto done = copy_bytes(calls, in.get(), out->get());
  if (done)
    done = platform::sync_data(calls, out->get());
  if (done)
    done = platform::rename_no_replace(calls, temporary, destination);
  if (!done) {
    calls.unlink(temporary.c_str());
    return done;
  }
  return {};
}

} // namespace

MoveOutcome move_file(const platform::FileCalls& calls, const fs::path& source, const fs::path& destination) {
  auto renamed = platform::rename_no_replace(calls, source, destination);
  if (renamed)
    return std::nullopt;
  // Something already has the new name: it is never replaced.
  if (renamed.error().code() == EEXIST)
    return renamed.error().message();
  if (auto copied = copy_into_place(calls, source, destination); !copied)
    return copied.error().message();
  if (calls.unlink(source.c_str()) != 0) {
    auto error = Error::from_errno("unlink");
    // The file stays where it was; the copy goes again.
    calls.unlink(destination.c_str());
    return error.message();
  }
  return std::nullopt;
}

void move_thread(fs::path source, fs::path destination, ResultSlot<MoveOutcome> outcome,
                 const platform::FileCalls& calls) {
  outcome.store(move_file(calls, source, destination));
}

} // namespace tov::app
