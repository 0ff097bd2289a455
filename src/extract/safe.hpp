#pragma once
// The one place where archive members become files and folders. A member
// name is checked and turned into plain relative components; every folder on
// its way is opened from the run's root descriptor one component at a time
// without following links, and the file is created new (O_EXCL|O_NOFOLLOW)
// in the descriptor of its folder. So no member, whatever an earlier member
// or another process put into the folder meanwhile, can be written outside
// the root. The writers also enforce the run's limits: bytes, members and
// cancellation.
//
// Threads: one run owns its context; only the cancel flag is shared.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "extract/error.hpp"
#include "platform/files.hpp"
#include "platform/unique_fd.hpp"

namespace tov::extract {

// Reason texts of skipped entries.
inline constexpr std::string_view k_absolute = "absolute path";
inline constexpr std::string_view k_outside = "goes outside the folder";
inline constexpr std::string_view k_drive = "drive or stream name";
inline constexpr std::string_view k_too_deep = "folders too deep";
inline constexpr std::string_view k_empty = "empty name";
inline constexpr std::string_view k_through_link = "through a link";
inline constexpr std::string_view k_link_or_device = "link or device";
inline constexpr std::string_view k_link = "link";
inline constexpr std::string_view k_unsafe = "unsafe name";

inline constexpr std::size_t k_copy_buffer = 262'144;
inline constexpr std::uint64_t k_declared_slack = 1'048'576;

struct SkippedEntry {
  std::string name;
  std::string reason;
  friend bool operator==(const SkippedEntry&, const SkippedEntry&) = default;
};

// A read of member data that failed: corrupt or undecryptable data
// (invalid_data, with the decoder's message) or the file system's error.
struct ReadFault {
  bool invalid_data = false;
  std::string message;
  Error io;
};

// One member's data, read to its end by the writer.
class MemberStream {
public:
  virtual ~MemberStream() = default;
  // Bytes read into `buffer`; 0 at the end.
  virtual std::expected<std::size_t, ReadFault> read(std::span<char> buffer) = 0;
};

struct ExtractContext {
  std::filesystem::path root;
  std::vector<SkippedEntry> skipped;
  std::uint64_t size_limit = 0;
  std::uint64_t entry_limit = 0;
  std::uint64_t depth_limit = 0;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::uint64_t written = 0;
  std::uint64_t entries = 0;
  // The root, opened once: every member is reached from it.
  platform::UniqueFd root_fd;
  const platform::FileCalls* calls = &platform::FileCalls::system();

  static ExtractResult<ExtractContext> open(std::filesystem::path root);

  void skip(std::string_view name, std::string_view reason);
  bool stopped() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

namespace safe {

// The member name as plain relative components, or the reason it is refused.
std::variant<std::filesystem::path, std::string_view> member_path(std::string_view name,
                                                                  std::uint64_t depth_limit);

// True when some existing entry from the root down to `path` (included) is
// a link, or `path` is not below the root.
bool through_link(const std::filesystem::path& root, const std::filesystem::path& path);

// `name (1).ext`, `name (2).ext`...: the first that does not exist beside `path`.
std::filesystem::path free_name(const std::filesystem::path& path);

ExtractResult<void> write_dir(ExtractContext& context, std::string_view name);
ExtractResult<void> write_file(ExtractContext& context, std::string_view name,
                               std::optional<std::uint64_t> declared, MemberStream& data);

} // namespace safe
} // namespace tov::extract
