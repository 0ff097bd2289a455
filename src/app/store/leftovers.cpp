/*
 * Clears a folder of temporary files by name: each saved file's name gives a prefix, and an entry
 * goes when a prefix and a well-formed tail make up its whole name. A file that cannot be removed
 * is logged and the walk goes on.
 */
#include "app/store/leftovers.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "base/log.hpp"
#include "i18n/save.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_temp_end = ".wicker_tmp";

bool all_digits(std::string_view text) {
  if (text.empty())
    return false;
  for (char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// The part before ".{pid}-{n}.wicker_tmp", as the saver makes it.
std::string temp_prefix(std::string_view file_name) {
  std::string name = i18n::detail::temp_file_name(file_name, 0, 0);
  // With 0 and 0 the tail's length is known: ".downloads.json.0-0.wicker_tmp" loses 4 and 11
  // characters and leaves ".downloads.json".
  name.resize(name.size() - std::string_view(".0-0").size() - k_temp_end.size());
  return name;
}

// ".{pid}-{n}.wicker_tmp"
bool is_temp_tail(std::string_view tail) {
  if (!tail.starts_with('.') || !tail.ends_with(k_temp_end))
    return false;
  tail.remove_prefix(1);
  tail.remove_suffix(k_temp_end.size());
  const auto dash = tail.find('-');
  // Split at the first dash: "12-3" passes, while "12-", "-3" and "1-2-3" fail the digit test.
  return dash != std::string_view::npos && all_digits(tail.substr(0, dash)) &&
         all_digits(tail.substr(dash + 1));
}

} // namespace

std::size_t remove_stale_temp_files(const fs::path& folder, std::span<const std::string_view> file_names) {
  std::vector<std::string> prefixes;
  for (std::string_view name : file_names)
    prefixes.push_back(temp_prefix(name));
  std::size_t removed = 0;
  std::error_code ec;
  // A folder that cannot be opened, or an error midway, ends the loop; the count so far is
  // returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    bool ours = false;
    for (const std::string& prefix : prefixes)
      ours = ours || (name.starts_with(prefix) && is_temp_tail(std::string_view(name).substr(prefix.size())));
    std::error_code kind_ec;
    // is_regular_file follows links, so a link to a regular file has to be ruled out separately.
    if (!ours || !it->is_regular_file(kind_ec) || it->is_symlink(kind_ec))
      continue;
    std::error_code remove_ec;
    // False without an error means the file was already gone: neither counted nor logged.
    if (fs::remove(it->path(), remove_ec)) {
      ++removed;
      log::logger("tolvane::store")->info("removed {}, left by a save that was cut short", name);
    } else if (remove_ec) {
      log::logger("tolvane::store")->warn("{} could not be removed: {}", name, remove_ec.message());
    }
  }
  return removed;
}

} // namespace tov::store
