/*
 * Drives the updates window from the check for a new version to the start of the installed one.
 * open_updates stores a window and starts a check, while open_release stores one that already
 * knows its release. show_updates first takes finished results out of the check and the download,
 * then has update_window_ui paint the body. The body works out its state anew from the outcome,
 * the install kind and any install failure, and carries out at most one button's action. Text that
 * needs more height asks for it and is painted in a later frame, once the window has grown.
 */
#include "app/dialogs/update/update_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "app/core/app/commands.hpp"
#include "app/core/help/help_pages.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/update/model.hpp"
#include "app/host/frame_request.hpp"
#include "app/settings/net_config.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/check.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_area.hpp"
#include "app/winui/wrap.hpp"
#include "base/log.hpp"
#include "base/version.hpp"
#include "engine/download/engine_context.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"
#include "platform/detached.hpp"

namespace tov::dialogs {
namespace {

using theme::Role;
using winui::on_screen;

constexpr float k_update_right = 429;
// The step between the lines of a wrapped sentence.
constexpr float k_reason_line = 13;

// The lines `text` takes wrapped from `left` to `right`, as `winui::paragraph` paints it.
int reason_lines(std::string_view text, float left, float right) {
  // The width is kept at 1 or more, so a column without room still gives the wrapping a positive
  // width.
  return int(winui::wrap_words(text, std::max(right - left, 1.0F)).size());
}

bool dpkg_system() {
  std::error_code ec;
  // With the error code the call does not throw; a path that can't be examined counts as no dpkg,
  // and the rpm name is looked for instead.
  return std::filesystem::exists("/var/lib/dpkg/status", ec);
}

UpdateStarter starter_of(const app::App& app) {
  UpdateStarter starter;
  // Without an engine only `wake` is set here; start_check and start_download test `runtime`
  // before they use it and report that the network is not ready.
  if (app.engine) {
    starter.runtime = &app.engine->runtime();
    starter.settings = download::with_context(settings::current_net_config(), app.engine);
  }
  starter.wake = app.wake;
  return starter;
}

void start_check(UpdateWindow& window, const UpdateStarter& starter) {
  window.check = help::CheckPending{};
  if (!starter.runtime) {
    // The old slot is dropped too, or the result of an earlier check could later replace this
    // failure.
    window.check_slot.reset();
    window.check = help::CheckFailed{"the network is not ready"};
    return;
  }
  window.check_slot = help::start_update_check(*starter.runtime, starter.settings, starter.wake);
}

void start_download(UpdateWindow& window, const help::UpdateInfo& info, const std::string& asset,
                    tools::InstallKind kind, const UpdateStarter& starter) {
  window.install_failure.reset();
  if (!starter.runtime) {
    // A failure recorded here also ends the installable state: the next frame gets no asset and
    // offers the release page instead.
    window.install_failure = "the network is not ready";
    return;
  }
  update::DownloadRequest request{.asset = asset,
                                  .version = info.version,
                                  .kind = kind,
                                  .assets = info.assets,
                                  .settings = starter.settings,
                                  .place = update::current_place()};
  // The window owns the running download: show_updates polls its slot for the result, and Cancel
  // resets it.
  window.download = update::UpdateDownload::start(*starter.runtime, std::move(request), starter.wake);
  winui::request_frame_within(std::chrono::milliseconds(200));
}

// The bar from x 11 to `right` at the bottom row: filled to the share done,
// or a segment sweeping across while the size is unknown or it installs.
void progress_bar(ImDrawList& painter, float x, float top, float right, std::optional<float> fraction) {
  const winui::Rect bar = on_screen({x + 11, top, right, top + 5});
  if (fraction) {
    winui::meter(painter, bar, *fraction);
    return;
  }
  // The empty meter is painted first, and the moving segment goes on top of it.
  winui::meter(painter, bar, 0);
  const double t = ImGui::GetTime();
  // p runs from 0 to 1.4 in about 1.67 s (1 / 0.6), then starts again. The segment ends at p and
  // is 0.4 long, cut to the bar: p = 0.2 covers 0 to 0.2, p = 0.8 covers 0.4 to 0.8 and p = 1.2
  // covers 0.8 to 1, so it slides in and out at the ends.
  const float p = float(t * 0.6 - std::floor(t * 0.6)) * 1.4F;
  const float from = std::max(p - 0.4F, 0.0F);
  const float to = std::min(p, 1.0F);
  if (to > from)
    winui::fill_rect(
        painter, {bar.left + from * bar.width(), bar.top + 1, bar.left + to * bar.width(), bar.bottom - 1},
        winui::colour(Role::meter_fill));
}

} // namespace

float update_window_height(const help::CheckOutcome& check) {
  // Only a found update has notes to show and needs the tall window. The body also uses this
  // height to place an install failure.
  return std::holds_alternative<help::UpdateInfo>(check) ? k_updates_tall : k_updates_short;
}

bool open_updates(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::CheckUpdates>())
    return false;
  // An open window keeps its check or download; it is only raised, and the command still counts as
  // handled.
  if (openers.states.find<UpdateWindow>(k_updates_name)) {
    if (openers.raise)
      openers.raise(k_updates_name);
    return true;
  }
  UpdateWindow& window = openers.states.open(k_updates_name, UpdateWindow{});
  // Started on the stored window, not on the temporary it was made from, because show_updates
  // looks for the slot there.
  start_check(window, starter_of(app));
  return true;
}

info::InfoAnswer update_window_ui(UpdateWindow& window, const help::CheckOutcome& check,
                                  tools::InstallKind kind, const UpdateStarter& starter, float bottom,
                                  bool& update_check, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color text = winui::colour(Role::text);
  const float right = x + k_update_right;
  // Sentences wrap short of the column's end: the design looks keep the
  // scroll bar's 17 points free at the far side.
  const float wrap_right = std::min(right, x + width - 11) - 17;
  const std::string have(version::k_number);

  // The top part.
  const auto* info = std::get_if<help::UpdateInfo>(&check);
  help::UpdateState state = help::UpdateState::pending;
  // Points the window needs beyond its fixed height, asked for below, and
  // the points it has this frame: a sentence is painted once its room is there.
  float grown = 0;
  const float room = extra_height(k_updates_name);
  std::optional<std::string> asset;
  std::optional<std::pair<std::string, std::string>> package;
  if (std::holds_alternative<help::CheckLatest>(check)) {
    state = help::UpdateState::latest;
    (void)winui::paragraph(
        painter, x + 11, y + 24,
        i18n::format_named(i18n::tr("You have the latest version of Kestrun Download Manager "
                                    "({version})."),
                           {{"version", have}}),
        text, right, 13);
  } else if (const auto* failed = std::get_if<help::CheckFailed>(&check)) {
    state = help::UpdateState::failed;
    // Why the check failed is read whole: the window grows by its lines.
    const std::string reason =
        i18n::format_named(i18n::tr("Updates could not be checked: {error}"), {{"error", failed->text}});
    // The fixed height already holds one line, so only the others are added: three lines ask for 2
    // × 13 = 26 points.
    grown += float(std::max(reason_lines(reason, x + 11, wrap_right) - 1, 0)) * k_reason_line;
    // In the first frame a longer reason finds no room yet and is left out, so it doesn't run over
    // the buttons. A single line needs nothing extra and is painted at once.
    if (grown <= room)
      (void)winui::paragraph(painter, x + 11, y + 24, reason, text, wrap_right, k_reason_line);
  } else if (info) {
    (void)winui::label_fit_tip(
        painter, x + 11, y + 24,
        i18n::format_named(i18n::tr("Kestrun Download Manager {version} is available (released {date})."),
                           {{"version", info->version}, {"date", info->date}}),
        text, right, "update-line");
    (void)winui::label_fit_tip(
        painter, x + 11, y + 42,
        i18n::format_named(i18n::tr("You have version {version}."), {{"version", have}}), text, right,
        "update-have");
    (void)winui::caption(painter, x + 11, y + 66, i18n::tr("What's new:"), text);
    const winui::Rect notes{x + 11, y + 74, right, y + 206};
    winui::draw_field_frame(painter, on_screen(notes), winui::FieldLook::read_only);
    winui::text_area(ImGui::GetID("update-notes"), notes, help::clean_notes(info->notes), text, 13);
    // Passing the failure makes this empty after a failed install, so the same file is not offered
    // again in this window.
    asset = help::installable_asset(*info, kind, window.install_failure.has_value());
    package = help::package_asset(*info, kind, dpkg_system());
    // A file this copy can install comes first, then a package, then the release page. An install
    // failure rules out the first two.
    state = asset                                ? help::UpdateState::installable
            : package && !window.install_failure ? help::UpdateState::package
                                                 : help::UpdateState::page;
  } else {
    (void)winui::caption(painter, x + 11, y + 24, i18n::tr("Checking for updates..."), text);
  }

  // The buttons, from the right edge leftwards.
  const bool downloading = window.download.has_value();
  const bool installing = downloading && window.download->installing();
  const help::UpdateButtons labels = help::update_buttons(state, downloading);
  std::vector<winui::ButtonEntry> entries;
  if (!labels.first.empty())
    entries.push_back({labels.first, 73});
  entries.push_back({labels.second, 73});
  const winui::ButtonPlaces places = winui::buttons_right(k_update_right, 9, entries, 150);
  const auto at = [&](std::size_t i) {
    return on_screen(
        {x + places[i].first, y + bottom, x + places[i].first + places[i].second, y + bottom + 21});
  };
  std::optional<winui::Response> first;
  if (!labels.first.empty()) {
    // A second start would replace the download under way. The button is off for that time, and
    // Enter is held back by its own test below.
    const bool enabled = !(state == help::UpdateState::installable && downloading);
    first = winui::button(at(0), labels.first,
                          enabled ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, enabled);
  }
  // Without a first button the second one becomes the default, so a lone "OK" is drawn as the one
  // Enter presses.
  const bool first_default = first.has_value();
  const bool second_enabled = !installing;
  // The last place belongs to the second button in either case: with a single entry it is index 0.
  const winui::Response second =
      winui::button(at(places.size() - 1), labels.second,
                    second_enabled ? (first_default ? winui::ButtonKind::normal : winui::ButtonKind::default_)
                                   : winui::ButtonKind::disabled,
                    !first_default);

  // The bottom row's left part.
  const float status_right = std::min(x + places.front().first - 8, x + 266);
  if (downloading) {
    const std::uint64_t done = window.download->done();
    // 0 means the size is not known: the percentage is then left empty and the bar sweeps, so
    // nothing is divided by it. With 30 of 120 done both show a quarter.
    const std::uint64_t total = window.download->total();
    const std::string line =
        installing ? std::string(i18n::tr("Installing the update..."))
                   : i18n::format_named(
                         i18n::tr("Downloading the update... {percent}"),
                         {{"percent", total == 0 ? std::string()
                                                 : i18n::format_percent(double(done) / double(total), 0)}});
    (void)winui::label_fit(painter, x + 11, y + bottom + 9 - 8, line, text, status_right);
    // Left empty during the install as well, when the share downloaded says nothing about the
    // progress.
    std::optional<float> fraction;
    if (total != 0 && !installing)
      fraction = std::min(1.0F, float(double(done) / double(total)));
    progress_bar(painter, x, y + bottom + 15, status_right, fraction);
  } else if (window.install_failure) {
    // Why the install failed is read whole, across the text column above
    // the buttons, which move down by its lines.
    const float top = update_window_height(check) - 32 + grown;
    const std::string reason = i18n::format_named(i18n::tr("The update couldn't be installed: {error}"),
                                                  {{"error", *window.install_failure}});
    // The text starts where the buttons stand without extra height, and they move below it: two
    // lines ask for 2 × 13 + 8 = 34 points.
    grown += float(reason_lines(reason, x + 11, wrap_right)) * k_reason_line + 8;
    if (grown <= room)
      (void)winui::paragraph(painter, x + 11, y + top, reason, winui::colour(Role::error), wrap_right,
                             k_reason_line);
  } else if (state == help::UpdateState::package) {
    (void)winui::label_fit_tip(painter, x + 11, y + bottom + 4, i18n::tr("Your package manager installs it."),
                               text, status_right, "update-package");
  } else {
    (void)winui::check_box(x + 11, y + bottom + 4, update_check, i18n::tr("Check for updates at every start"),
                           true, 1, status_right);
  }

  // Set in each frame, also to 0, so the window shrinks again once the long sentence is gone, for
  // example after "Retry".
  set_extra_height(k_updates_name, grown);

  // The actions, in order.
  info::InfoAnswer answer;
  // An Enter that a focused button took for itself is left out here, or it would set off the first
  // button's action as well.
  const bool enter = winui::enter_pressed() && !second.took_enter && !(first && first->took_enter);
  const bool first_clicked = first && first->clicked;
  // The answer stays empty, so the window remains open and shows the new check.
  if (state == help::UpdateState::failed && (first_clicked || enter)) {
    start_check(window, starter);
    return answer;
  }
  if ((state == help::UpdateState::page || state == help::UpdateState::package) && (first_clicked || enter)) {
    // The package state has the package's own address; the page state falls back to the address of
    // the release.
    answer.open = package ? package->second : info->url;
    answer.answer = DialogAnswer::done;
    return answer;
  }
  if (state == help::UpdateState::installable && (first_clicked || (enter && !downloading))) {
    // The installable state is set only when both `info` and `asset` hold a value, so both can be
    // dereferenced here.
    start_download(window, *info, *asset, kind, starter);
    return answer;
  }
  if (second.clicked && second_enabled) {
    // "Cancel" ends only the download and leaves the window open, where the button then reads
    // "Later"; pressed again, it closes the window.
    if (downloading)
      window.download.reset();
    else
      answer.answer = DialogAnswer::dismissed;
    return answer;
  }
  // An install under way is not left by Escape.
  if (installing)
    winui::claim_key(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
  // These two states have only the "OK" button, so Enter closes the window. The states with a
  // first button have used Enter above, except while a download runs, when it does nothing.
  if (enter && (state == help::UpdateState::pending || state == help::UpdateState::latest))
    answer.answer = DialogAnswer::dismissed;
  return answer;
}

void open_release(DialogStates& states, const app::ReleaseWindow& request) {
  // A window that is already open is left as it is, with its check or download. A new one gets the
  // release as its finished outcome and needs no check slot.
  if (!states.is_open(k_updates_name))
    (void)states.open(k_updates_name, UpdateWindow{.install_failure = {},
                                                   .check = request.release,
                                                   .check_slot = {},
                                                   .download = {},
                                                   .by_itself = true});
}

void show_updates(app::App& app, DialogWindows& windows, DialogStates& states) {
  UpdateWindow* window = states.find<UpdateWindow>(k_updates_name);
  if (!window)
    return;

  // 1. The check's outcome; 2. the download's result.
  if (window->check_slot)
    if (auto outcome = window->check_slot->take()) {
      window->check = std::move(*outcome);
      // The outcome has been taken, so the slot is dropped and later frames have nothing to poll
      // until a new check starts.
      window->check_slot.reset();
    }
  const tools::InstallKind kind = tools::install_kind();
  if (window->download) {
    if (auto result = window->download->slot().take()) {
      // The result is already held in `result`, so the download can go before it is read. The
      // buttons then leave their downloading form whatever the result was.
      window->download.reset();
      if (const auto* failed = std::get_if<update::ApplyFailed>(&*result)) {
        log::logger("tolvane::update")->warn("update not installed: {}", failed->text);
        window->install_failure = failed->text;
      } else if (const auto* launch = std::get_if<update::Launch>(&*result)) {
        // The new program has to start before this one exits. If it can't be started, the window
        // stays open and shows the error as an install failure.
        auto started = platform::start_detached(launch->program, launch->args);
        if (started) {
          log::logger("tolvane::update")->info("update installed: starting {}", launch->program.string());
          states.close(k_updates_name);
          reset_window_state(k_updates_name);
          app::run_command(app, app::command::Exit{});
          // Leaves at once, because the code below still uses `window`, whose state has just been
          // closed.
          return;
        }
        window->install_failure = started.error().message();
        log::logger("tolvane::update")->warn("update not installed: {}", *window->install_failure);
      }
    }
  }
  // Keeps the percentage and the sweeping bar moving without input, at ten frames a second or
  // more.
  if (window->download)
    winui::request_frame_within(std::chrono::milliseconds(100));

  // The extra height is what the body asked for in an earlier frame, so a longer sentence makes
  // the window grow one frame after it first appears.
  const float height = update_window_height(window->check) + extra_height(k_updates_name);
  // The body gets a copy because "Retry" overwrites `window->check` while the body still holds
  // pointers into the outcome it was given.
  const help::CheckOutcome check = window->check;
  // The check box changes this copy; comparing it with the setting afterwards shows whether there
  // is anything to save.
  bool update_check = app.settings.update_check;
  const UpdateStarter starter = starter_of(app);
  const DialogWindowSpec spec{.name = k_updates_name,
                              .title = k_updates_title,
                              .size = {k_updates_width, height},
                              .by_itself = window->by_itself,
                              // Enter's meaning follows the state of the check: the body reads it.
                              .escape = EscapeKey::close};
  const info::InfoAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    // The button row starts 32 points above the lower edge: the buttons are 21 high and 11 points
    // stay free below them.
    return update_window_ui(*window, check, kind, starter, height - 32, update_check, width, x, y);
  });
  if (answer.open)
    help::open_link(app.hooks, *answer.open);
  if (answer.closes()) {
    states.close(k_updates_name);
    // The extra height is kept under the window's name, so it is cleared here, or the next updates
    // window would open too tall.
    set_extra_height(k_updates_name, 0);
  }
  if (update_check != app.settings.update_check) {
    app.settings.update_check = update_check;
    // Marked only when the box was really changed, so frames that just paint the window leave the
    // list's state alone.
    app.list_dirty = true;
  }
}

} // namespace tov::dialogs
