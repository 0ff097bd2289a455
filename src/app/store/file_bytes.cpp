#include "app/store/file_bytes.hpp"

#include <fstream>
#include <iterator>

namespace tov::store {

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return out;
}

} // namespace tov::store
