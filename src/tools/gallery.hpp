#pragma once
// Gallery downloads with gallery-dl: the start with its arguments, the
// thread that reads gallery-dl's file lines while it runs, the probe that
// asks whether gallery-dl can read an address, and the default folder name.
//
// Threads: download_gallery() and probe_address() from a worker or the
// command line (the probe blocks up to 30 s); progress() from any thread;
// one reading thread per run.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/cookies.hpp"
#include "tools/proc.hpp"
#include "tools/tool_progress.hpp"
#include "tools/tools_folder.hpp"

namespace tov::tools::gallery {

struct GalleryOptions {
  std::optional<std::uint64_t> limit; // files; 0 is no limit
  std::optional<std::uint64_t> rate;  // bytes per second; 0 is none
};

class GalleryRun {
public:
  GalleryRun(std::shared_ptr<SharedProgress> status, std::shared_ptr<ChildSlot> child)
      : status_(std::move(status)), child_(std::move(child)) {}
  ToolProgress progress() const { return status_->copy(); }
  void stop() { proc::ToolJob::stop(*status_, *child_); }

private:
  std::shared_ptr<SharedProgress> status_;
  std::shared_ptr<ChildSlot> child_;
};

inline constexpr std::size_t k_most_listed_files = 100000;

std::expected<GalleryRun, proc::RunError>
download_gallery(const Installed& gallery_dl, std::string_view address, const std::filesystem::path& folder,
                 const GalleryOptions& options, const BrowserContext& context);

enum class Probe : std::uint8_t { can_read, cannot_read };
std::expected<Probe, proc::RunError> probe_address(const Installed& gallery_dl, std::string_view address);

std::string default_folder_name(std::string_view address);

// How one output line of gallery-dl counts.
enum class LineKind : std::uint8_t { already_there, saved, other };
LineKind classify_line(std::string_view line);

// The body of the reading thread; exposed so that tests can feed it.
void read_output(platform::UniqueFd out, std::shared_ptr<SharedProgress> status,
                 std::shared_ptr<ChildSlot> child, std::filesystem::path folder,
                 std::optional<TempFile> cookie_file);

} // namespace tov::tools::gallery
