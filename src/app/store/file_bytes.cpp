#include "app/store/file_bytes.hpp"

#include "platform/small_file.hpp"

namespace tov::store {

std::expected<std::string, int> read_list_bytes(const std::filesystem::path& path) {
  auto bytes = platform::read_small_file(path, k_list_size_limit);
  if (!bytes)
    return std::unexpected(bytes.error().code());
  return std::move(*bytes);
}

std::expected<StampedBytes, int> read_list_bytes_stamped(const std::filesystem::path& path) {
  auto file = platform::open_small_file(path, k_list_size_limit);
  if (!file)
    return std::unexpected(file.error().code());
  auto bytes = platform::read_small_file(*file, k_list_size_limit);
  if (!bytes)
    return std::unexpected(bytes.error().code());
  StampedBytes out{std::move(*bytes), std::nullopt};
  if (platform::stamp_now(file->fd.get()) == file->stamp)
    out.stamp = file->stamp;
  return out;
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto bytes = read_list_bytes(path);
  if (!bytes)
    return std::nullopt;
  return std::move(*bytes);
}

} // namespace tov::store
