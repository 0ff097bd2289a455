#pragma once
// The further extensions a person allows to talk to the host (a self-built
// or sideloaded copy of the extension), given to `--register` with
// `--extension-id ID` and kept in the data folder ("extension-ids", one id a
// line), so that a later `--register` without them, and the host's caller
// check, keep allowing them.
//
// Threads: one call at a time; reading and saving block on file work.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::nmhost {

// The allowed further ids, by the browser family that names them.
struct ExtensionIds {
  std::vector<std::string> chromium; // 32 letters "a" to "p"
  std::vector<std::string> firefox;  // "name@domain" or "{GUID}"
  friend bool operator==(const ExtensionIds&, const ExtensionIds&) = default;
};

// A Firefox extension id: "name@domain" of letters, digits, ".", "_" and "-"
// (the domain not empty), or a GUID in braces; at most 255 characters.
bool well_formed_firefox_id(std::string_view id);

// `ids` with `id` added in its family, once; an error naming the id when it
// has neither form.
std::expected<void, std::string> add_extension_id(ExtensionIds& ids, std::string_view id);

// The ids kept in `data_dir`; none kept, an unreadable file or no data
// folder: empty. A line of neither form is skipped.
ExtensionIds read_extension_ids(const std::optional<std::filesystem::path>& data_dir);

// Keeps `ids` in `data_dir` (replacing what was kept).
std::expected<void, std::string> save_extension_ids(const std::filesystem::path& data_dir,
                                                    const ExtensionIds& ids);

} // namespace tov::nmhost
