#pragma once
// Private to engine/download: only its own files include this header.
// Google Drive addresses as people copy them (viewer pages, document
// editors, folders) recognised and turned into the address that gives the
// file itself; Drive's warning and error pages read for the address or the
// refusal they hold. Site resolution calls these around each request.
//
// Pure functions over addresses and page text; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/url.hpp"
#include "engine/core/engine_error.hpp"

namespace tov::gdrive {

// Google's own public names.
inline constexpr std::string_view k_file_host = "drive.google.com";
inline constexpr std::string_view k_docs_host = "docs.google.com";
inline constexpr std::string_view k_download_host = "drive.usercontent.google.com";
inline constexpr std::string_view k_sign_in_host = "accounts.google.com";
inline constexpr std::string_view k_user_content_suffix = ".googleusercontent.com";

// Longest error caption shown; a longer one is cut and ends with "…".
inline constexpr std::size_t k_caption_limit = 300;

enum class DriveKind { document, spreadsheets, presentation, drawings, file, folder };

// What a Drive address points at.
struct DriveLink {
  std::string id;
  std::optional<std::string> resourcekey;
  std::optional<std::string> account; // the signed-in account index
  DriveKind kind = DriveKind::file;
  friend bool operator==(const DriveLink&, const DriveLink&) = default;
};

struct FileId {
  std::string id;
  std::optional<std::string> resourcekey;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// What a Drive page yields.
struct ConfirmOutcome {
  struct Address {
    url::Url address; // to request next
  };
  struct Refused {
    download::Refusal refusal;
  };
  struct Nothing {};
  std::variant<Address, Refused, Nothing> value;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// http or https on one of the three Drive hosts (letter case ignored).
bool is_drive_host(const url::Url& address);
// Both on Drive hosts, with equal effective ports (the hosts may differ).
bool same_drive_site(const url::Url& a, const url::Url& b);

std::optional<DriveLink> classify_link(const url::Url& address);
// The file of a Drive file address, also of an already confirmed download
// address on the download host.
std::optional<FileId> file_id(const url::Url& address);
// A Drive address of a file or document (not a folder).
bool is_drive_link(const url::Url& address);
// Folder for a Drive folder address.
std::optional<download::Refusal> folder_check(const url::Url& address);
// The address that gives the content; none when there is none or the
// address is that one already.
std::optional<url::Url> direct_url(const url::Url& address);
// The file's "open" page.
std::optional<url::Url> open_url(const url::Url& address);
// SignIn when a Drive request ended on the sign-in host; NoAccess for 401
// and 403 from a Drive host.
std::optional<download::Refusal> refusal_for(const url::Url& requested, const url::Url& answering,
                                             std::uint16_t status);
// Reads the start of a Drive page's body: its download form, its confirm
// link, its script's download address, or its error caption.
ConfirmOutcome resolve_confirm_page(const url::Url& page_address, std::string_view page);

// The address's one "id" query value when it is a file id; none when there
// are two "id" pairs.
std::optional<std::string> single_id(const url::Url& address);
// The first non-empty value of the key (compared exactly).
std::optional<std::string> query_value(const url::Url& address, std::string_view key);
// A copy on `host` with `path`, no fragment, no sign-in, and a query of the
// pairs (none when empty); scheme and port stay.
std::optional<url::Url> rebuild_url(const url::Url& address, std::string_view host, std::string_view path,
                                    const Pairs& pairs);

} // namespace tov::gdrive
