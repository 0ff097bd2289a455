/*
 * Keeps the further extension identifiers a person has allowed in a small text file in the data
 * folder, one to a line. `add_extension_id` sorts each identifier into the Chromium or Firefox
 * list by its form alone. Reading passes every line through it again, so the file needs no mark
 * for the kind.
 */
#include "nmhost/extension_ids.hpp"

#include <algorithm>

#include "base/white_space.hpp"
#include "i18n/save.hpp"
#include "ipc/datadir.hpp"
#include "nmhost/caller.hpp"
#include "platform/small_file.hpp"

namespace tov::nmhost {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_file = "extension-ids";
constexpr std::uint64_t k_file_most = 256 * 1024;

bool id_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

bool hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool guid(std::string_view id) {
  // {8-4-4-4-12}
  if (id.size() != 38 || id.front() != '{' || id.back() != '}')
    return false;
  // 32 hex digits, 4 dashes and 2 braces make 38. The opening brace is index 0, so the first group
  // fills 1 to 8 and its dash stands at 9.
  for (std::size_t i = 1; i + 1 < id.size(); ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? id[i] != '-' : !hex(id[i]))
      return false;
  }
  return true;
}

void add_once(std::vector<std::string>& list, std::string_view id) {
  if (std::ranges::find(list, id) == list.end())
    list.emplace_back(id);
}

} // namespace

bool well_formed_firefox_id(std::string_view id) {
  if (id.empty() || id.size() > 255)
    return false;
  if (guid(id))
    return true;
  // Splits at the first "@"; a second one falls into the domain and is refused there. The domain
  // may not be empty, but the name may.
  const std::size_t at = id.find('@');
  if (at == std::string_view::npos || at + 1 == id.size())
    return false;
  const std::string_view name = id.substr(0, at);
  const std::string_view domain = id.substr(at + 1);
  return std::ranges::all_of(name, id_character) && std::ranges::all_of(domain, id_character);
}

// The two forms can't both fit, as a Chromium identifier has neither "@" nor braces. A repeated
// identifier succeeds without a second entry, and a refused one leaves `ids` unchanged.
std::expected<void, std::string> add_extension_id(ExtensionIds& ids, std::string_view id) {
  if (well_formed_extension_id(id)) {
    add_once(ids.chromium, id);
    return {};
  }
  if (well_formed_firefox_id(id)) {
    add_once(ids.firefox, id);
    return {};
  }
  return std::unexpected(
      "--extension-id " + debug_list({std::string(id)}) +
      ": not an extension id (Chromium: 32 letters a to p; Firefox: name@domain or {GUID})");
}

ExtensionIds read_extension_ids(const std::optional<fs::path>& data_dir) {
  ExtensionIds ids;
  if (!data_dir)
    return ids;
  auto text = platform::read_small_file(*data_dir / k_file, k_file_most);
  // A file that can't be read counts as no further identifiers, not as an error.
  if (!text)
    return ids;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = text::trim_ascii(rest.substr(0, end));
    // The last line may lack its newline; `rest` is then emptied so that the loop ends.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // A malformed line is skipped and the rest still count.
    if (!line.empty())
      (void)add_extension_id(ids, line);
  }
  return ids;
}

// Replaces the whole file, so `ids` must also hold the earlier identifiers that are to stay.
std::expected<void, std::string> save_extension_ids(const fs::path& data_dir, const ExtensionIds& ids) {
  std::string text;
  for (const auto* list : {&ids.chromium, &ids.firefox})
    for (const auto& id : *list)
      text += id + '\n';
  // The folder comes first, since the file is saved inside it.
  if (auto made = ipc::make_private_data_dir(data_dir); !made)
    return std::unexpected(data_dir.string() + ": " + made.error().message());
  if (auto saved = i18n::save_atomic(data_dir / k_file, text); !saved)
    return std::unexpected((data_dir / k_file).string() + ": " + saved.error().message());
  return {};
}

} // namespace tov::nmhost
