/*
 * Builds the notification-area menu and carries choices made in it from the icon's bus thread to
 * the UI thread. The two handlers turn an event into an item, put it in the locked channel and
 * then wake the loop; the UI thread takes the items out later. Creation fills the menu and the
 * table of fixed entries before the icon starts, because the bus thread reads that table without a
 * lock. Each refresh compares the application's state with what was last shown and sends the icon
 * the differences.
 */
#include "app/shell/tray.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/core/desktop/tray_summary.hpp"
#include "app/icons/window_icon.hpp"
#include "base/log.hpp"
#include "base/version.hpp"
#include "i18n/i18n.hpp"

namespace tov::tray {

void TrayChannel::send(app::TrayItem item) {
  std::lock_guard lock(mutex_);
  items_.push_back(item);
}

// Copying and clearing happen under one lock, so an item sent meanwhile lands either in this batch
// or in the next, never in both or neither.
std::vector<app::TrayItem> TrayChannel::take_all() {
  std::lock_guard lock(mutex_);
  std::vector<app::TrayItem> taken(items_.begin(), items_.end());
  items_.clear();
  return taken;
}

std::string_view product_text() {
  return version::k_named;
}

// The entry number is stored as decimal text, the form in which a menu choice arrives. `english`
// is kept as a view for later retranslation, so its characters must outlive the tray.
Entry add_item(FixedEntries& fixed, std::vector<Translatable>& texts, platform::StatusNotifier& icon,
               Entry menu, std::string_view english, app::TrayItem item) {
  const Entry entry = icon.append(menu, platform::TrayEntryKind::plain, i18n::tr(english));
  fixed.emplace_back(std::to_string(entry), item);
  texts.push_back({TextKind::plain, entry, english});
  return entry;
}

// The item is queued before the wake, so the woken loop finds it. An empty `wake` is allowed; the
// item then waits for the next take.
void on_icon_event(TrayChannel& channel, const std::function<void()>& wake) {
  channel.send({app::TrayItemKind::show});
  if (wake)
    wake();
}

// Runs on the bus thread. `fixed` needs no lock because nothing changes it once the icon has
// started; the download pairs are replaced while the icon runs, so their lookup takes the mutex.
void on_menu_event(std::string_view id, const FixedEntries& fixed, DownloadEntries& downloads,
                   TrayChannel& channel, const std::function<void()>& wake) {
  std::optional<app::TrayItem> item;
  if (auto found = std::ranges::find(fixed, id, &FixedEntries::value_type::first); found != fixed.end()) {
    item = found->second;
  } else {
    std::lock_guard lock(downloads.mutex);
    auto pair = std::ranges::find(downloads.pairs, id, &std::pair<std::string, std::uint64_t>::first);
    if (pair != downloads.pairs.end())
      item = app::TrayItem::show_download(pair->second);
  }
  if (!item)
    return;
  channel.send(*item);
  if (wake)
    wake();
}

// Labels are looked up from the stored English text, not from the one shown, so switching
// languages repeatedly loses nothing.
void retranslate(Tray& tray) {
  // The icon's entries take the same text call whatever their kind.
  for (const Translatable& text : tray.texts)
    tray.icon->set_label(text.entry, i18n::tr(text.english));
  tray.language = std::string(i18n::current_language_code());
}

std::optional<Tray> create_tray(const app::App& app, std::function<void()> wake,
                                std::optional<std::string> bus_address) {
  using platform::TrayEntryKind;
  // Without a picture the icon is set up with size 0 x 0 and no pixels.
  const std::shared_ptr<const icons::Image> picture = app::window_icon();
  platform::StatusNotifier::Setup setup{.id = "tolvane",
                                        .title = std::string(product_text()),
                                        .width = picture ? picture->width : 0,
                                        .height = picture ? picture->height : 0,
                                        .rgba = picture ? picture->rgba : std::vector<std::uint8_t>{},
                                        .bus_address = std::move(bus_address)};
  auto icon = platform::StatusNotifier::create(std::move(setup));
  if (!icon) {
    log::logger("tolvane::app")->debug("no notification-area icon: {}", icon.error());
    return std::nullopt;
  }
  Tray tray;
  tray.icon = std::move(*icon);
  platform::StatusNotifier& menu = *tray.icon;
  constexpr Entry root = platform::StatusNotifier::k_root;
  // Shared with the menu handler, which goes on using the table after this function returns.
  auto fixed = std::make_shared<FixedEntries>();
  using Kind = app::TrayItemKind;
  // The dereference requires a menu text for every kind passed here. The limiter's two check
  // entries do not go through this helper and are registered by hand below.
  const auto add = [&](Entry parent, Kind kind) {
    return add_item(*fixed, tray.texts, menu, parent, *app::menu_text({kind}), {kind});
  };
  add(root, Kind::show);
  menu.append(root, TrayEntryKind::separator, "");
  add(root, Kind::add_url);
  add(root, Kind::batch);
  // Starts disabled to match the empty `last_running`: with no downloads running, the first
  // refresh sees no difference and leaves the submenu alone.
  tray.downloads = menu.append(root, TrayEntryKind::submenu, i18n::tr("Downloads in progress"), false);
  menu.append(root, TrayEntryKind::separator, "");
  const Entry limiter = menu.append(root, TrayEntryKind::submenu, i18n::tr("Speed Limiter"));
  const bool limited = app.settings.speed_limit_on;
  // The two entries act as a pair with opposite marks: with the limit on, "Turn on" is checked and
  // "Turn off" is not.
  tray.turn_on = menu.append(limiter, TrayEntryKind::check, i18n::tr("Turn on"), true, limited);
  tray.turn_off = menu.append(limiter, TrayEntryKind::check, i18n::tr("Turn off"), true, !limited);
  add(root, Kind::scheduler);
  tray.start_queue = add(root, Kind::start_queue);
  tray.stop_queue = add(root, Kind::stop_queue);
  add(root, Kind::options);
  menu.append(root, TrayEntryKind::separator, "");
  add(root, Kind::exit);
  fixed->emplace_back(std::to_string(tray.turn_on), app::TrayItem{Kind::limiter_on});
  fixed->emplace_back(std::to_string(tray.turn_off), app::TrayItem{Kind::limiter_off});
  tray.texts.push_back({TextKind::submenu, limiter, "Speed Limiter"});
  tray.texts.push_back({TextKind::submenu, tray.downloads, "Downloads in progress"});
  tray.texts.push_back({TextKind::check, tray.turn_on, "Turn on"});
  tray.texts.push_back({TextKind::check, tray.turn_off, "Turn off"});
  // Records the marks just given, so refresh touches them only after a change. The queue mark
  // stays unset, which makes the first refresh with a queue set both queue entries.
  tray.limiter_mark = limited;
  tray.language = std::string(i18n::current_language_code());
  tray.icon->set_tooltip(product_text());

  platform::StatusNotifier::Handlers handlers;
  // The handlers hold the shared channel and tables, not the Tray itself, which moves when it is
  // returned.
  handlers.activated = [channel = tray.channel, wake] { on_icon_event(*channel, wake); };
  handlers.chosen = [channel = tray.channel, fixed, downloads = tray.download_entries,
                     wake](std::string_view id) { on_menu_event(id, *fixed, *downloads, *channel, wake); };
  // Starting comes last, once the tables the handlers read are complete. On failure the local
  // tray, its icon and menu are dropped.
  if (auto started = tray.icon->start(std::move(handlers)); !started) {
    log::logger("tolvane::app")->warn("no notification-area icon: {}", started.error());
    return std::nullopt;
  }
  log::logger("tolvane::app")->info("tray icon shown");
  return tray;
}

void refresh(Tray& tray, const app::App& app, std::chrono::steady_clock::time_point now) {
  platform::StatusNotifier& icon = *tray.icon;
  const bool limited = app.settings.speed_limit_on;
  if (tray.limiter_mark != limited) {
    icon.set_checked(tray.turn_on, limited);
    icon.set_checked(tray.turn_off, !limited);
    tray.limiter_mark = limited;
  }
  // The start and stop entries follow the first queue; without any queue they stay as they are.
  if (!app.queues.empty()) {
    const bool running = app.queue_running(0);
    if (tray.main_queue_mark != running) {
      tray.main_queue_mark = running;
      icon.set_enabled(tray.start_queue, !running);
      icon.set_enabled(tray.stop_queue, running);
    }
  }
  std::string tooltip(product_text());
  if (auto summary = tooltip_text(app.items))
    tooltip += "\n" + *summary;
  // At most one tooltip change a second is sent. A text that changes 0.4 s after the last one is
  // held back, and since `last_tooltip` is unchanged, a later refresh sends whatever is current
  // then.
  if (tooltip != tray.last_tooltip &&
      (!tray.tooltip_at || now - *tray.tooltip_at >= std::chrono::seconds(1))) {
    icon.set_tooltip(tooltip);
    tray.last_tooltip = std::move(tooltip);
    tray.tooltip_at = now;
  }
  // Ids, names and their order are all compared, so a renamed download also rebuilds the submenu.
  auto running = running_downloads(app.items);
  if (running != tray.last_running) {
    icon.remove_children(tray.downloads);
    std::vector<std::pair<std::string, std::uint64_t>> pairs;
    for (const auto& [id, name] : running) {
      const Entry entry =
          icon.append(tray.downloads, platform::TrayEntryKind::plain, download_entry_text(name));
      pairs.emplace_back(std::to_string(entry), id);
    }
    {
      // The new pairs are built beforehand and the lock covers just the replacement, so a menu
      // choice on the bus thread hardly waits.
      std::lock_guard lock(tray.download_entries->mutex);
      tray.download_entries->pairs = std::move(pairs);
    }
    icon.set_enabled(tray.downloads, !running.empty());
    tray.last_running = std::move(running);
  }
  if (tray.language != i18n::current_language_code())
    retranslate(tray);
}

} // namespace tov::tray
