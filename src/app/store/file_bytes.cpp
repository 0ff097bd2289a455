#include "app/store/file_bytes.hpp"

#include "platform/small_file.hpp"

namespace tov::store {

std::expected<std::string, int> read_list_bytes(const std::filesystem::path& path) {
  auto bytes = platform::read_small_file(path, k_list_size_limit);
  if (!bytes)
    return std::unexpected(bytes.error().code());
  return std::move(*bytes);
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto bytes = read_list_bytes(path);
  if (!bytes)
    return std::nullopt;
  return std::move(*bytes);
}

} // namespace tov::store
