/*
 * Holds small helpers with little in common, shared by windows and actions. The off-screen group
 * reads its environment variables afresh at each call and keeps no state, so its answers follow
 * the environment of the moment. The others compare or delete a download's files, read the local
 * clock and flip the side panel's open flags in App.
 */
#include "app/core/app/shared_ops.hpp"

#include <charconv>
#include <cstdlib>

#include "app/core/app/app.hpp"
#include "app/core/schedule/wake.hpp"
#include "base/log.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"

namespace tov::app {
namespace {

constexpr std::pair<float, float> k_offscreen_default{-20000.0F, -20000.0F};

std::optional<float> parse_float(std::string_view text) {
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "12px" fails at the end test, and " 12" fails because
  // from_chars skips no white space.
  if (ec != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace

bool offscreen_on() {
  const char* value = std::getenv("TOV_OFFSCREEN");
  return value && std::string_view(value) == "1";
}

bool windows_off_the_screen() {
  return offscreen_on() && std::getenv("TOV_OFFSCREEN_AT") == nullptr;
}

std::pair<float, float> offscreen_position() {
  const char* value = std::getenv("TOV_OFFSCREEN_AT");
  if (!value)
    return k_offscreen_default;
  std::string_view text(value);
  // Splits at the first comma: "-1500,40" gives -1500 and 40, while "1,2,3" leaves "2,3" for the
  // second side and falls back to the default.
  auto comma = text.find(',');
  if (comma == std::string_view::npos)
    return k_offscreen_default;
  // Each side as written: a switch set with spaces is set wrongly.
  auto x = parse_float(text.substr(0, comma));
  auto y = parse_float(text.substr(comma + 1));
  if (!x || !y)
    return k_offscreen_default;
  return {*x, *y};
}

std::optional<std::string> offscreen_clipboard_guard(std::string text, bool switch_on) {
  if (!switch_on)
    return text;
  // Only its length: what a test copies may be a password or an address
  // with a sign-in in it, and the log is kept.
  log::logger("tolvane")->info("clipboard (off-screen, not copied): {} bytes", text.size());
  return std::nullopt;
}

std::uint32_t local_seconds_of_day() {
  return wake::local_time_now().seconds_of_day;
}

bool is_in_folder(const model::Item& candidate, const model::Item& naming,
                  const std::filesystem::path& folder) {
  // A bare file name has an empty parent, which would otherwise equal an empty folder.
  if (candidate.id == naming.id || !candidate.dest.has_parent_path())
    return false;
  return candidate.dest.parent_path() == folder;
}

void delete_resume_files(const std::filesystem::path& target, AlsoTarget also_target) {
  // Passing an error code keeps remove from throwing on a file-system error, so one failed
  // deletion does not prevent the next.
  std::error_code ignored;
  std::filesystem::remove(state::state_path(target), ignored);
  std::filesystem::remove(naming::part_path(target), ignored);
  if (also_target == AlsoTarget::yes)
    std::filesystem::remove(target, ignored);
}

void toggle_panel_node(App& app, std::uint32_t node) {
  switch (node) {
  case 0:
    return;
  case 2:
    app.unfinished_open = !app.unfinished_open;
    return;
  case 3:
    app.finished_open = !app.finished_open;
    return;
  case 4:
    app.queues_open = !app.queues_open;
    return;
  default:
    app.all_downloads_open = !app.all_downloads_open;
    return;
  }
}

} // namespace tov::app
