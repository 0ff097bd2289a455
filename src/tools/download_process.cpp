#include "tools/download_process.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "tools/cookies.hpp"
#include "tools/line_reader.hpp"
#include "tools/netsetup.hpp"

namespace tov::tools::video {
namespace {

using namespace std::chrono_literals;
using platform::UniqueFd;

constexpr double k_most = 18446744073709551615.0;

std::uint64_t whole(double value) {
  if (!(value > 0))
    return 0;
  if (value >= k_most)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::optional<double> read_number(std::string_view text) {
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || *end != '\0')
    return std::nullopt;
  return value;
}

bool is_stopped(SharedProgress& status) {
  std::lock_guard lock(status.mutex);
  return std::holds_alternative<ToolStopped>(status.progress.state);
}

} // namespace

void apply_progress(std::string_view fields, ByteTotals& totals, ToolProgress& progress) {
  std::optional<double> values[4];
  std::size_t count = 0;
  while (count < 4) {
    while (!fields.empty() && text::is_white_space(static_cast<unsigned char>(fields.front())))
      fields.remove_prefix(1);
    if (fields.empty())
      break;
    std::size_t end = 0;
    while (end < fields.size() && !text::is_white_space(static_cast<unsigned char>(fields[end])))
      ++end;
    values[count++] = read_number(fields.substr(0, end));
    fields.remove_prefix(end);
  }
  std::uint64_t d = values[0] ? whole(*values[0]) : 0;
  std::optional<std::uint64_t> t;
  if (values[1])
    t = whole(*values[1]);
  else if (values[2])
    t = whole(*values[2]);
  double s = values[3].value_or(0);

  if (d < totals.current_done) {
    totals.done_before =
        saturated_add(totals.done_before, std::max(totals.current_total, totals.current_done));
    totals.current_total = 0;
    if (!totals.expected)
      totals.fraction = 0;
  }
  totals.current_done = d;
  if (t)
    totals.current_total = *t;
  progress.bytes_done = saturated_add(totals.done_before, d);
  progress.speed = s;
  if (!totals.expected && totals.current_total == 0) {
    progress.total_bytes.reset();
    return;
  }
  std::uint64_t sum = saturated_add(totals.done_before, std::max(totals.current_total, d));
  std::uint64_t total = totals.expected ? std::max(*totals.expected, sum) : sum;
  if (total == 0) {
    progress.total_bytes.reset();
    return;
  }
  double done = static_cast<double>(progress.bytes_done);
  double share = std::min(done / static_cast<double>(total), 0.999);
  totals.fraction = std::max(totals.fraction, share);
  double floor_value =
      static_cast<double>(std::min(saturated_add(progress.bytes_done, std::uint64_t{1}), total));
  double quotient = done / totals.fraction;
  double estimate = std::isnan(quotient) ? floor_value : std::max(std::round(quotient), floor_value);
  progress.total_bytes = whole(estimate);
}

ProcessOutcome run_download_process(const std::filesystem::path& ytdlp, const std::vector<std::string>& args,
                                    const std::filesystem::path& info_file, SharedProgress& status,
                                    ChildSlot& slot, ByteTotals* totals) {
  UniqueFd out;
  {
    std::unique_lock slot_lock(slot.mutex);
    if (is_stopped(status))
      return ProcessStopped{};
    proc::Command command = proc::python_command(ytdlp);
    auto network = proc::network_setup(command, Helper::ytdlp, std::nullopt);
    if (!network)
      return ProcessFailed{network.error().message()};
    if (auto added = cookie_args(command, args); !added)
      return ProcessFailed{added.error().message()};
    proc::append_args(command, {"--ignore-config", "--no-exec", "--no-update"});
    proc::append_args(command, proc::js_runtime_args_for(ytdlp));
    proc::append_args(command, {"--encoding", "utf-8"});
    proc::append_args(command, *network);
    proc::append_args(command, {"--load-info-json", info_file.string()});
    auto child = proc::spawn(command, "yt-dlp");
    if (!child)
      return ProcessFailed{child.error().message()};
    out = child->take_stdout();
    slot.child.reset();
    slot.child = std::move(*child);
  }

  ProcessFinished finished;
  auto take = [&](std::string raw) {
    std::string line = utf8::sanitized(raw);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
      line.pop_back();
    if (line.size() < 5)
      return;
    std::string_view rest = std::string_view(line).substr(5);
    if (line.starts_with("TOVF ")) {
      finished.saved_path = std::filesystem::path(std::string(text::trim(rest)));
    } else if (line.starts_with("TOVQ ")) {
      finished.format_line = std::string(text::trim(rest));
    } else if (line.starts_with("TOVP ") && totals) {
      std::lock_guard lock(status.mutex);
      apply_progress(rest, *totals, status.progress);
    }
  };
  // A line longer than this (none of ours is) arrives in pieces.
  read_lines(out.get(), 65536, LongLine::pieces, [&](std::string_view line) {
    take(std::string(line));
    return true;
  });
  out = UniqueFd();

  while (true) {
    std::unique_lock lock(slot.mutex);
    if (!slot.child) {
      finished.exit = std::string("yt-dlp is gone");
      break;
    }
    auto state = slot.child->try_wait();
    if (!state) {
      finished.exit = state.error().message();
      break;
    }
    if (*state) {
      finished.exit = **state;
      break;
    }
    lock.unlock();
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(50ms);
  if (is_stopped(status))
    return ProcessStopped{};
  {
    std::lock_guard lock(slot.mutex);
    if (!slot.child) {
      finished.failure = "yt-dlp stopped";
    } else {
      // The failure message waits for the standard error reader to finish,
      // so the warnings are copied after it: a warning written just before
      // the exit is not lost to the reader's lag.
      finished.failure = proc::failure_message(*slot.child).message();
      std::lock_guard warnings(slot.child->log()->warnings_mutex);
      finished.warnings = slot.child->log()->warnings;
    }
  }
  return finished;
}

std::optional<std::filesystem::path> find_output_file(const std::vector<std::string>& args) {
  auto o = std::find(args.begin(), args.end(), "-o");
  if (o == args.end() || o + 1 == args.end())
    return std::nullopt;
  std::filesystem::path templ(*(o + 1));
  std::filesystem::path folder = templ.parent_path();
  std::string name = templ.filename().string();
  if (folder.empty() || name.empty() || !name.ends_with(".%(ext)s"))
    return std::nullopt;
  std::string stem = name.substr(0, name.size() - 8);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  // GCC 12 sees an overlapping copy in replacing with a one-character
  // literal where there is none (GCC bug 105329).
  // Each doubled sign stands for one: "%%%%" is "%%", not "%".
  for (std::size_t at = 0; (at = stem.find("%%", at)) != std::string::npos; ++at)
    stem.replace(at, 2, "%");
#pragma GCC diagnostic pop
  static constexpr std::string_view k_exts[] = {"mp4", "mkv", "webm", "mov", "m4v", "m4a", "mp3", "opus",
                                                "ogg", "oga", "flac", "wav", "aac", "flv", "3gp"};
  std::optional<std::filesystem::path> kept;
  std::optional<std::filesystem::file_time_type> kept_time;
  for (std::string_view ext : k_exts) {
    std::filesystem::path candidate = folder / (stem + "." + std::string(ext));
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error))
      continue;
    auto time = std::filesystem::last_write_time(candidate, error);
    std::optional<std::filesystem::file_time_type> this_time;
    if (!error)
      this_time = time;
    if (!kept || !kept_time || (this_time && *this_time >= *kept_time)) {
      kept = candidate;
      kept_time = this_time;
    }
  }
  return kept;
}

} // namespace tov::tools::video
