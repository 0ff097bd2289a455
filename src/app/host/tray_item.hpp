#pragma once
// The items of the notification-area menu. Their events arrive from the tray
// on another thread and are carried to the UI thread as TrayItem values, where
// each becomes a UiCommand or one of the two tray-only actions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/core/app/ui_command.hpp"

namespace tov::app {

enum class TrayItemKind : std::uint8_t {
  show, // brings the main window back
  add_url,
  batch,
  limiter_on,
  limiter_off,
  scheduler,
  start_queue, // always the main queue
  stop_queue,  // always the main queue
  options,
  exit,
  show_download, // opens a download's status window
};

inline constexpr std::size_t k_tray_item_count = 11;

// A kind and, for show_download only, the download's id: a plain value that
// crosses from the tray's thread as it is.
struct TrayItem {
  TrayItemKind kind = TrayItemKind::show;
  std::uint64_t download_id = 0;

  static constexpr TrayItem show_download(std::uint64_t id) { return {TrayItemKind::show_download, id}; }

  friend constexpr bool operator==(const TrayItem& a, const TrayItem& b) {
    return a.kind == b.kind && (a.kind != TrayItemKind::show_download || a.download_id == b.download_id);
  }
};

// The command an item stands for; none for show and show_download, which the
// tray carries out itself. The queue items act on the main queue (index 0)
// whatever queue the window has selected.
std::optional<UiCommand> tray_command(const TrayItem& item);

// The English text of the item's menu entry ("Open Kestrun Download
// Manager"...), to be translated where the menu is built; none for
// show_download, whose entries carry the downloads' names.
std::optional<std::string_view> menu_text(const TrayItem& item);

// The item's text in log lines ("tray: {}"): "Show", "AddUrl", "Batch",
// "LimiterOn", "LimiterOff", "Scheduler", "StartQueue", "StopQueue",
// "Options", "Exit", or "ShowDownload(42)" with the id.
std::string text_form(const TrayItem& item);

} // namespace tov::app

template <> struct fmt::formatter<tov::app::TrayItem> : fmt::formatter<std::string_view> {
  auto format(const tov::app::TrayItem& item, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(tov::app::text_form(item), ctx);
  }
};
