#include "app/model/holds_name.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "base/json_record.hpp"
#include "base/url.hpp"

namespace tov::model {
namespace {

// Only the address of a resume-state file; every other member is skipped.
struct StateAddress {
  std::string url;
};

// A state file is small; anything much larger is not one of ours.
constexpr std::uintmax_t k_state_file_limit = 16 * 1024 * 1024;

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > k_state_file_limit)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return text;
}

// The address without its password, as the state file stores it; an
// address that does not parse is compared as written.
std::string without_password(const std::string& address) {
  auto parsed = url::Url::parse(address);
  return parsed ? parsed->without_password().serialize() : address;
}

} // namespace
} // namespace tov::model

template <> struct tov::json::Describe<tov::model::StateAddress> {
  static constexpr std::string_view name = "ResumeState";
  static constexpr auto fields = std::tuple{json::field("url", &model::StateAddress::url)};
};

namespace tov::model {

bool resume_state_matches(const Item& item) {
  std::filesystem::path state_path = item.dest;
  state_path += ".tov.json";
  const std::optional<std::string> text = read_small_file(state_path);
  if (!text)
    return false;
  // The state saver writes an object; the array form would take its first
  // value for the address.
  const std::size_t first = text->find_first_not_of(" \t\r\n");
  if (first == std::string::npos || (*text)[first] != '{')
    return false;
  const auto stored = json::read<StateAddress>(*text);
  if (!stored)
    return false;
  return without_password(stored->url) == without_password(item.url);
}

bool item_holds_name(const Item& item) {
  if (item.runtime.task)
    return true;
  if (item.status == DownloadStatus::complete) {
    std::error_code ec;
    return std::filesystem::exists(item.dest, ec);
  }
  if (item.downloaded > 0)
    return true;
  return resume_state_matches(item);
}

bool complete_file_missing(DownloadStatus status, const std::filesystem::path& target) {
  if (status != DownloadStatus::complete)
    return false;
  std::error_code ec;
  const std::filesystem::file_status file = std::filesystem::status(target, ec);
  if (!ec && std::filesystem::exists(file))
    return false;
  const std::filesystem::path folder = target.parent_path();
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

} // namespace tov::model
