/*
 * Keeps three small files in the data folder: a start marker, a failure record and the time of a
 * lost device. All paths come from `data_file_path`, and its empty result without a data folder
 * passes through the read, write and remove helpers as "do nothing", so callers need no check of
 * their own. `note_device_loss` joins two of the files: it compares times through the loss marker
 * and writes the failure record when losses come too close together. The last failure kind lives
 * in memory, apart from the files, behind a mutex.
 */
#include "app/core/health/renderer_records.hpp"

#include <array>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "i18n/save.hpp"

namespace tov::renderer {
namespace {

constexpr std::string_view k_starting = "starting";
constexpr std::string_view k_failed = "failed.txt";
constexpr std::string_view k_lost = "lost";

// The kinds `parse_failure_record` looks for. A kind missing here would still be written under its
// name but read back as `other`.
constexpr std::array k_kinds{RendererFailure::no_adapter, RendererFailure::no_first_frame,
                             RendererFailure::ended_early, RendererFailure::lost_twice,
                             RendererFailure::other};

std::optional<std::string> read_text(const std::optional<std::filesystem::path>& path) {
  if (!path)
    return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // The check is on `in`, not on `text`: copying an empty file inserts no characters and sets
  // failbit on `text`, yet an empty file is a valid, empty result.
  if (in.bad())
    return std::nullopt;
  return std::move(text).str();
}

void write_text(const std::optional<std::filesystem::path>& path, std::string_view text) {
  if (path)
    (void)i18n::save_atomic(*path, text);
}

void remove_file(const std::optional<std::filesystem::path>& path) {
  std::error_code ignored;
  if (path)
    std::filesystem::remove(*path, ignored);
}

std::mutex g_last_mutex;
std::optional<RendererFailure> g_last;

} // namespace

std::optional<std::filesystem::path> data_file_path(const DataDir& data_dir, std::string_view name) {
  if (!data_dir)
    return std::nullopt;
  return *data_dir / fmt::format("direct3d-{}", name);
}

std::string_view record_name(RendererFailure failure) {
  switch (failure) {
  case RendererFailure::no_adapter:
    return "no-adapter";
  case RendererFailure::no_first_frame:
    return "no-first-frame";
  case RendererFailure::ended_early:
    return "ended-early";
  case RendererFailure::lost_twice:
    return "lost-twice";
  case RendererFailure::other:
    break;
  }
  return "other";
}

RecordedFailure parse_failure_record(std::string_view text) {
  // Trimming first means that blank lines before the kind do not matter.
  // "lost-twice\nfirst\nsecond" gives lost_twice with the detail "first\nsecond", so a detail may
  // span lines; "something else\nfirst" gives `other` with both lines kept.
  const std::string_view whole = text::trim(text);
  const auto line_end = whole.find('\n');
  const std::string_view kind_text = text::trim(whole.substr(0, line_end));
  const std::string_view detail =
      line_end == std::string_view::npos ? std::string_view() : text::trim(whole.substr(line_end + 1));
  for (RendererFailure kind : k_kinds)
    if (record_name(kind) == kind_text)
      return {kind, std::string(detail)};
  return {RendererFailure::other, std::string(whole)};
}

void record_failure(const DataDir& data_dir, RendererFailure kind, std::string_view detail) {
  write_text(data_file_path(data_dir, k_failed), fmt::format("{}\n{}", record_name(kind), detail));
}

std::optional<RecordedFailure> read_failure(const DataDir& data_dir) {
  auto text = read_text(data_file_path(data_dir, k_failed));
  if (!text)
    return std::nullopt;
  return parse_failure_record(*text);
}

bool start_marker_exists(const DataDir& data_dir) {
  auto path = data_file_path(data_dir, k_starting);
  std::error_code ec;
  // The status is that of the entry itself, so even a link that leads nowhere counts as a marker.
  // An error while asking counts as no marker.
  return path && std::filesystem::symlink_status(*path, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

void write_start_marker(const DataDir& data_dir) {
  // The file is empty because its presence is the whole message.
  write_text(data_file_path(data_dir, k_starting), {});
}

void remove_start_marker(const DataDir& data_dir) {
  remove_file(data_file_path(data_dir, k_starting));
}

void forget_failure(const DataDir& data_dir) {
  // The value in memory goes along with the files, or `last_failure` would go on returning a
  // failure the user has dismissed.
  set_last_failure(std::nullopt);
  remove_file(data_file_path(data_dir, k_failed));
  remove_start_marker(data_dir);
}

void set_last_failure(std::optional<RendererFailure> kind) {
  std::lock_guard lock(g_last_mutex);
  g_last = kind;
}

std::optional<RendererFailure> last_failure() {
  std::lock_guard lock(g_last_mutex);
  return g_last;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  std::string_view number = text::trim(text);
  if (number.starts_with('+'))
    number.remove_prefix(1);
  return decimal::parse<std::uint64_t>(number);
}

std::optional<LossVerdict> note_device_loss(const DataDir& data_dir, LossReason reason,
                                            bool destroyed_for_test, std::string_view message,
                                            std::uint64_t now_seconds) {
  // This returns before any file is touched, so a device the program destroyed itself never counts
  // towards a second loss.
  if (reason == LossReason::destroyed && !destroyed_for_test)
    return std::nullopt;
  LossVerdict verdict;
  verdict.reason = fmt::format("the graphics card was lost ({}: {})",
                               reason == LossReason::destroyed ? "Destroyed" : "Unknown", message);
  const auto marker = data_file_path(data_dir, k_lost);
  if (auto text = read_text(marker)) {
    // A marker that holds no number is treated like a missing one and is overwritten below.
    if (auto last = parse_unsigned(*text)) {
      // With 1000 in the marker, a loss at 1599 has age 599 and counts as the second, while one at
      // 1600 starts afresh. If the clock was set back, the age is 0 instead of a huge wrapped
      // number, so that loss counts as the second too.
      const std::uint64_t age = now_seconds > *last ? now_seconds - *last : 0;
      if (age < 600) {
        verdict.lost_twice = true;
        record_failure(data_dir, RendererFailure::lost_twice,
                       fmt::format("{}, twice within 10 minutes", verdict.reason));
        return verdict;
      }
    }
  }
  write_text(marker, fmt::format("{}", now_seconds));
  return verdict;
}

} // namespace tov::renderer
