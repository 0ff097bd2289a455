/*
 * Checks a path's kind and length through an error code, so that failures there come back as
 * nothing and not as exceptions, then copies the whole file into memory.
 */
#include "app/icons/read_file.hpp"

#include <fstream>
#include <iterator>

namespace tov::icons {

std::optional<std::vector<std::uint8_t>> read_small_file(const std::filesystem::path& path,
                                                         std::uintmax_t max_bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return std::nullopt;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > max_bytes)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  // The extra parentheses keep this from parsing as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return bytes;
}

} // namespace tov::icons
