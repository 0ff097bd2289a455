/*
 * Gives a tray item its command, its menu text and its log text. Both texts come from one constant
 * table indexed by the kind's number, while the command comes from a switch that does not read the
 * table. A new kind therefore needs a row at its enum position as well as a case.
 */
#include "app/host/tray_item.hpp"

#include <array>

namespace tov::app {
namespace {

struct Entry {
  std::string_view name;
  std::optional<std::string_view> menu;
};

// In kind order.
constexpr std::array<Entry, k_tray_item_count> k_entries{{
    {"Show", "Open Kestrun Download Manager"},
    {"AddUrl", "Add new download"},
    {"Batch", "Add batch download"},
    {"LimiterOn", "Turn on"},
    {"LimiterOff", "Turn off"},
    {"Scheduler", "Scheduler"},
    {"StartQueue", "Start main download queue"},
    {"StopQueue", "Stop main download queue"},
    {"Options", "Options"},
    {"Exit", "Exit"},
    {"ShowDownload", std::nullopt},
}};

// The rows must keep the enum's order: stop_queue is 7 and so finds "StopQueue". A number of 11 or
// more gives null, which both callers test before they read a row.
const Entry* entry(TrayItemKind kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < k_entries.size() ? &k_entries[index] : nullptr;
}

} // namespace

std::optional<UiCommand> tray_command(const TrayItem& item) {
  switch (item.kind) {
  case TrayItemKind::add_url:
    return command::AddUrl{};
  case TrayItemKind::batch:
    return command::Batch{false};
  case TrayItemKind::limiter_on:
    return command::LimiterOn{};
  case TrayItemKind::limiter_off:
    return command::LimiterOff{};
  case TrayItemKind::scheduler:
    return command::Scheduler{};
  case TrayItemKind::start_queue:
    return command::StartQueue{0};
  case TrayItemKind::stop_queue:
    return command::StopQueue{0};
  case TrayItemKind::options:
    return command::Options{};
  case TrayItemKind::exit:
    return command::Exit{};
  case TrayItemKind::show:
  case TrayItemKind::show_download:
    break;
  }
  // Also reached by a value outside the enum, which matches no case.
  return std::nullopt;
}

std::optional<std::string_view> menu_text(const TrayItem& item) {
  const Entry* e = entry(item.kind);
  return e ? e->menu : std::nullopt;
}

std::string text_form(const TrayItem& item) {
  const Entry* e = entry(item.kind);
  if (!e)
    return {};
  if (item.kind == TrayItemKind::show_download)
    return fmt::format("{}({})", e->name, item.download_id);
  return std::string(e->name);
}

} // namespace tov::app
