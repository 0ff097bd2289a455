#include "app/store/file_bytes.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "platform/small_file.hpp"

namespace tov::store {
namespace {

std::atomic<std::uint64_t> g_limit{k_list_size_limit};

} // namespace

std::uint64_t list_size_limit() {
  return g_limit.load(std::memory_order_relaxed);
}

std::string list_size_limit_text() {
  const std::uint64_t limit = list_size_limit();
  if (limit >= (std::uint64_t{1} << 20))
    return fmt::format("{} MiB", limit >> 20);
  return fmt::format("{} bytes", limit);
}

namespace detail {
ListSizeLimitForTests::ListSizeLimitForTests(std::uint64_t bytes) {
  g_limit.store(bytes, std::memory_order_relaxed);
}
ListSizeLimitForTests::~ListSizeLimitForTests() {
  g_limit.store(k_list_size_limit, std::memory_order_relaxed);
}
} // namespace detail

std::expected<std::string, int> read_list_bytes(const std::filesystem::path& path) {
  auto bytes = platform::read_small_file(path, list_size_limit());
  if (!bytes)
    return std::unexpected(bytes.error().code());
  return std::move(*bytes);
}

std::size_t FilePieces::read(std::span<char> room) {
  std::size_t filled = 0;
  while (error_ == 0 && filled < room.size()) {
    ssize_t n = ::pread(fd_, room.data() + filled, room.size() - filled, static_cast<off_t>(at_));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      error_ = errno;
      break;
    }
    if (n == 0)
      break;
    at_ += static_cast<std::uint64_t>(n);
    filled += static_cast<std::size_t>(n);
    if (at_ > list_size_limit())
      error_ = EFBIG;
  }
  return error_ == 0 ? filled : 0;
}

bool same_bytes(const std::filesystem::path& path, int fd, std::uint64_t size) {
  auto other = platform::open_small_file(path, list_size_limit());
  if (!other || other->stamp.size != size)
    return false;
  FilePieces mine(fd);
  FilePieces theirs(other->fd.get());
  std::vector<char> a(std::size_t{1} << 20);
  std::vector<char> b(a.size());
  while (true) {
    const std::size_t n = mine.read(a);
    const std::size_t m = theirs.read(b);
    if (mine.error() != 0 || theirs.error() != 0 || n != m)
      return false;
    if (n == 0)
      return true;
    if (std::memcmp(a.data(), b.data(), n) != 0)
      return false;
  }
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto bytes = read_list_bytes(path);
  if (!bytes)
    return std::nullopt;
  return std::move(*bytes);
}

} // namespace tov::store
