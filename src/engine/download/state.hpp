#pragma once
// The resume state file beside an unfinished download's part file: the
// addresses, the target, the size, the validators that tell whether the
// server's file is still the same, and how far each segment is written. The
// state saver writes it while the transfer runs, the finishing step deletes
// it, and a resume reads it back.
//
// Sign-ins never reach the file: addresses are stored without their password
// (the user name stays), and a resume takes the password from the address
// the caller asks with. Compare a stored address with same_address.
//
// Any thread; saving blocks (run it on the blocking pool).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.hpp"
#include "engine/core/verify.hpp"
#include "engine/download/saved_segment.hpp"
#include "i18n/save.hpp"

namespace tov::state {

struct Validators {
  std::optional<std::string> etag; // strong tags only, quotes included
  std::optional<std::string> etag_host;
  std::optional<std::string> last_modified;

  // The entity tag when it was stored for this host (both absent counts as
  // the same host), else the Last-Modified text (which may be absent).
  std::optional<std::string> validator_for(std::optional<std::string_view> host) const;

  friend bool operator==(const Validators&, const Validators&) = default;
};

struct ResumeState {
  std::uint32_t version = 1;
  url::Url url;       // as asked, without password
  url::Url final_url; // after redirects, without password
  std::filesystem::path dest;
  std::uint64_t size = 0;
  Validators validators{};
  std::vector<SavedSegment> segments;
  std::optional<std::string> content_type{};
  std::optional<verify::Hash> checksum{};
  bool asked_as_tov = false;
  bool final_get = false;

  friend bool operator==(const ResumeState&, const ResumeState&) = default;
};

// What a state file's name adds to its target's.
inline constexpr std::string_view k_state_suffix = ".tov.json";

// The target path with k_state_suffix appended to its last component.
std::filesystem::path state_path(const std::filesystem::path& target);

// Writes the state file as a side file of a download (i18n::save_own_file):
// a reader finds the old file or the new one whole, a link at the name is
// never followed, and only the regular file `replaces` names is replaced
// (with none, nothing may be at the name). The new file's identity is the
// result. A `dest` that is not UTF-8 fails with kind other and "path
// contains invalid UTF-8 characters", leaving the file untouched.
std::expected<i18n::FileIdentity, i18n::IoError>
save_resume_state(const ResumeState& state, const std::filesystem::path& path,
                  std::optional<i18n::FileIdentity> replaces);

// The same for a caller outside a running download: a regular file at the
// path is replaced, a link or anything else there is not.
std::expected<void, i18n::IoError> save_resume_state(const ResumeState& state,
                                                     const std::filesystem::path& path);

// A state file as read, and which file it was.
struct StoredState {
  ResumeState state;
  i18n::FileIdentity file;
};

// Why a state file cannot be used, or its text cannot be made.
struct StateFileError {
  enum class Kind {
    unreadable,          // `code` is the errno value (a link or not a regular file too)
    malformed,           // `detail` is the reader's text (a field missing or given twice...)
    unsupported_version, // `code` is the version found
    unwritable,          // `detail` is the writer's text
  };
  Kind kind = Kind::malformed;
  std::string path; // the file as texts show it; empty for a text read alone
  std::int64_t code = 0;
  std::string detail;

  // "{path}: {why}", or "{why}" without a path.
  std::string message() const;
  friend bool operator==(const StateFileError&, const StateFileError&) = default;
};

// The state file's content, or why it cannot be used (unreadable, a link or
// not a regular file, malformed, a field missing or given twice, a version
// other than 1). A link at the path is not followed.
std::expected<StoredState, StateFileError> read_state_file(const std::filesystem::path& path);

// read_state_file without the file's identity.
std::expected<ResumeState, StateFileError> read_resume_state(const std::filesystem::path& path);
// The same from the file's text; the error comes without the path.
std::expected<ResumeState, StateFileError> read_resume_state_text(std::string_view text);

// The exact bytes save_resume_state writes (addresses already without
// password), or the write's failure.
std::expected<std::string, StateFileError> resume_state_text(const ResumeState& state);

// Two characters or more, quoted at both ends, no quote between.
bool is_strong_etag(std::string_view text);

// Whether the text is an HTTP date in any of HTTP's three forms.
bool is_http_date(std::string_view text);

// Whether a download's address and a state file's address are the same
// address, their passwords left out of the comparison.
bool same_address(const url::Url& item_url, const url::Url& state_url);

namespace detail {
std::expected<i18n::FileIdentity, i18n::IoError>
save_resume_state(const i18n::detail::FileOps& ops, const ResumeState& state,
                  const std::filesystem::path& path, std::optional<i18n::FileIdentity> replaces);
} // namespace detail

} // namespace tov::state
