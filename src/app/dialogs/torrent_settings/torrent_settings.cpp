/*
 * Draws the torrent settings window, applies what OK returns, and puts the saved sharing choices
 * into effect at the start of a run. open_torrent_settings stores a form made from the settings
 * under the window's name; show_torrent_settings finds it there on each pass and has
 * torrent_settings_ui draw and edit it in place. The settings stay untouched until OK, when the
 * form is closed and apply_torrent_settings writes the result and tells the sharing and file
 * association sides what changed. Cancel drops the edits.
 */
#include "app/dialogs/torrent_settings/torrent_settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/core/torrents/torrent_sharing.hpp"
#include "app/host/fonts.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using theme::Role;
using winui::on_screen;

// The right edge the controls share, measured from the window's left: the separator and the block
// list field (14 + 442) and the port field (386 + 70) end here too.
constexpr float k_note_right = 456;

// The notes, which take the whole width below their check boxes.
constexpr std::array<std::string_view, 5> k_notes{
    "Off: a finished torrent stops, like any download.",
    "For your user account only. A program you chose as the default stays first.",
    "It tells the computers on your network which torrents you have.",
    "With it, incoming connections, the DHT and local peers are off.",
    "Fetched again every 7 days. Changes apply when no torrent is running."};

// How much wider than designed the window is for its widest note: a note
// moved to the check boxes' column (14) still ends 5 points before the
// right margin (456).
float extra_width() {
  // Measured in the current language and font, so the width follows a translation. A note 460 wide
  // gives 14 + 460 + 5 - 461 = 18 more points; up to 442 the designed width is enough.
  float widest = 0;
  for (std::string_view note : k_notes)
    widest = std::max(widest, winui::layout_text(winui::dialog_font(), i18n::tr(note)));
  return std::max(0.0F, std::ceil(14 + widest + 5 - (k_note_right + 5)));
}

// A note under its check box, moved left (to the check boxes' column) when
// it needs the room; cut only past that, whole under the pointer.
void note(ImDrawList& painter, float x, float y, std::string_view english, std::string_view key, float left) {
  const std::string_view text = i18n::tr(english);
  // The right limit includes the extra width, which was computed from the widest note. The window
  // must therefore be opened with the same extra_width, as show_torrent_settings does.
  const winui::LabelRect at =
      winui::caption_fitted(painter, left + x, y, text, winui::colour(Role::text_muted),
                            left + k_note_right + extra_width() + 5, left + 14);
  if (at.cut)
    winui::full_text_tip(at.rect, key, text);
}

// A text box 22 points high with its top left corner at x, y; the coordinates are the window's and
// are turned into screen ones here.
winui::EditResponse field(float x, float y, float w, std::string& text, bool enabled) {
  return winui::text_field(on_screen({x, y, x + w, y + 22}), text, enabled, false);
}

} // namespace

bool open_torrent_settings(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::TorrentSettings>())
    return false;
  // The window's leftover state is reset just for a fresh opening; a window that is already open
  // is raised with its state as it is.
  if (!openers.states.is_open(k_torrent_settings_name))
    reset_window_state(k_torrent_settings_name);
  (void)open_or_raise(openers, k_torrent_settings_name, torrentdlg::torrent_settings_form(app.settings));
  return true;
}

TorrentSettingsAnswer torrent_settings_ui(torrentdlg::TorrentSettingsForm& form, float width, float x,
                                          float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The positions below are written for left-to-right reading. The mirror about the span from x to
  // x + width turns them round for a right-to-left language, or when a mirror is already in force.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(Role::text);
  const theme::Color muted = winui::colour(Role::text_muted);
  // Taken before the check box is drawn, so the stop rules below follow a change of it from the
  // next pass on.
  const bool sharing = form.keep_sharing;
  // The number fields stand in one column, their units 6 points after them:
  // the column moves left as far as the widest unit needs to end where the
  // separator does (the design look's "KBytes/sec" ran to the window's edge).
  const float unit = std::max(winui::layout_text(winui::dialog_font(), i18n::tr("minutes")),
                              winui::layout_text(winui::dialog_font(), i18n::tr("KBytes/sec")));
  // 60 is the field's width and 6 the gap. A unit up to 60 wide leaves the column at 330; one of
  // 70 moves it to 320, and the unit still ends at 456. The check box labels beside the fields get
  // the column as their right limit, so they give way with it.
  const float column = std::min(330.0F, std::floor(k_note_right - unit - 6 - 60));

  (void)winui::check_box(x + 14, y + 16, form.keep_sharing,
                         i18n::tr("Keep sharing torrents after they finish"), true);
  note(painter, 32, y + 44, k_notes[0], "torrent-note-sharing", x);
  (void)winui::check_box(x + 32, y + 60, form.ratio_on, i18n::tr("Stop sharing at a share ratio of"), sharing,
                         1, x + column);
  // A stop rule's field needs both sharing and its own tick. The text stays in the form while the
  // field is disabled, so it is there again when the rule is turned back on.
  const winui::EditResponse ratio = field(x + column, y + 57, 60, form.ratio_text, sharing && form.ratio_on);
  (void)winui::check_box(x + 32, y + 84, form.minutes_on, i18n::tr("Stop sharing after sharing for"), sharing,
                         1, x + column);
  const winui::EditResponse minutes =
      field(x + column, y + 81, 60, form.minutes_text, sharing && form.minutes_on);
  (void)winui::label_fit(painter, x + column + 66, y + 96, i18n::tr("minutes"),
                         sharing && form.minutes_on ? ink : muted, x + 462);
  (void)winui::check_box(x + 14, y + 108, form.associations,
                         i18n::tr("Open magnet links and .torrent files with Kestrun Download Manager"),
                         true);
  note(painter, 32, y + 136, k_notes[1], "torrent-note-open", x);
  winui::etched_line(painter, x + 14, y + 150, 442);
  (void)winui::check_box(x + 14, y + 160, form.incoming, i18n::tr("Accept incoming connections"), true, 1,
                         x + 380 - winui::layout_text(winui::dialog_font(), i18n::tr("Port:")));
  (void)winui::label_right(painter, x + 380, y + 174, i18n::tr("Port:"), ink, x + 200);
  // The port label ends at 380, just before this field, and the check box on the same row stops
  // where that label begins, so a long translation doesn't run into it.
  const winui::EditResponse port = field(x + 386, y + 158, 70, form.port_text, form.incoming);
  (void)winui::check_box(x + 32, y + 184, form.upnp, i18n::tr("Map the port on the router (UPnP)"),
                         form.incoming);
  (void)winui::check_box(x + 14, y + 208, form.dht, i18n::tr("Find peers through the DHT"), true);
  (void)winui::check_box(x + 14, y + 232, form.lsd, i18n::tr("Find peers on the local network"), true);
  note(painter, 32, y + 260, k_notes[2], "torrent-note-lsd", x);
  // A proxy choice that is already ticked stays enabled even with no SOCKS5 proxy set, so that it
  // can be unticked. Once it is off, it can't be ticked again until a proxy is available, and the
  // tooltip says why.
  const bool proxy_enabled = form.proxy_available || form.proxy;
  const winui::Response proxy =
      winui::check_box(x + 14, y + 274, form.proxy,
                       i18n::tr("Use the proxy (Options → Proxy / Socks, SOCKS5)"), proxy_enabled);
  if (!proxy_enabled && proxy.hovered)
    winui::text_tooltip(i18n::tr("Set a socks5:// proxy in Options → Proxy / Socks first"));
  note(painter, 32, y + 302, k_notes[3], "torrent-note-proxy", x);
  (void)winui::check_box(x + 14, y + 316, form.stop_idle,
                         i18n::tr("Stop the torrent engine when no torrent is running"), true);
  (void)winui::check_box(x + 14, y + 340, form.upload_on, i18n::tr("Limit uploading for all torrents to"),
                         true, 1, x + column);
  const winui::EditResponse upload = field(x + column, y + 337, 60, form.upload_text, form.upload_on);
  (void)winui::label_fit(painter, x + column + 66, y + 352, i18n::tr("KBytes/sec"),
                         form.upload_on ? ink : muted, x + 462);
  (void)winui::label_fit_tip(painter, x + 14, y + 378,
                             i18n::tr("Block the addresses in this list (P2P or eMule format):"), ink,
                             x + k_note_right, "torrent-blocklist");
  (void)field(x + 14, y + 384, 442, form.blocklist, true);
  note(painter, 14, y + 424, k_notes[4], "torrent-note-blocklist", x);
  // The buttons keep to the right edge of a window widened for a note.
  const float dx = extra_width();
  // Both buttons move by the same dx, which keeps their 6-point gap and their distance from the
  // right edge.
  const winui::Response ok = winui::button(on_screen({x + dx + 298, y + 460, x + dx + 375, y + 481}), "OK",
                                           winui::ButtonKind::default_, true);
  const winui::Response cancel = winui::button(on_screen({x + dx + 381, y + 460, x + dx + 458, y + 481}),
                                               "Cancel", winui::ButtonKind::normal, false);
  // The number boxes show what they keep, also while one is edited.
  const std::pair<const winui::EditResponse*, std::string*> numbers[] = {{&ratio, &form.ratio_text},
                                                                         {&minutes, &form.minutes_text},
                                                                         {&port, &form.port_text},
                                                                         {&upload, &form.upload_text}};
  // The texts as typed are copied first, because the cleaning changes the form in place and the
  // comparison below needs both versions.
  std::vector<std::string> typed;
  for (const auto& [edit, text] : numbers)
    typed.push_back(*text);
  torrentdlg::clean_number_fields(form);
  // An editor is rewritten just when the cleaning changed its text: "12a" is put back as "12",
  // while a valid edit is left alone. Each response is paired with its own text in the array, so
  // the id and the string belong to the same field.
  for (std::size_t i = 0; i < std::size(numbers); ++i)
    if (*numbers[i].second != typed[i])
      winui::set_editor_text(numbers[i].first->id, *numbers[i].second);
  // The answers come after the cleaning, so OK parses the same texts the boxes show. Without a
  // click the empty answer keeps the window open.
  if (cancel.clicked)
    return {.kind = TorrentSettingsAnswer::Kind::cancel};
  if (ok.clicked)
    return {.kind = TorrentSettingsAnswer::Kind::ok, .result = torrentdlg::settings_result(form)};
  return {};
}

// Writes first and acts afterwards, so the settings already hold the new values when sharing is
// applied. The two sharing calls exclude each other: the first is for changed stop rules with
// sharing left on, the second for sharing turned on or off.
void apply_torrent_settings(app::App& app, const torrentdlg::TorrentSettingsResult& result) {
  const torrentdlg::SettingsChanges changes = torrentdlg::write_torrent_settings(app.settings, result);
  if (changes.rules_changed)
    app::apply_sharing(app, true);
  if (changes.keep_sharing)
    app::apply_sharing(app, *changes.keep_sharing);
  // The association hook may be unset, so it is tested before the call. It is told of a change in
  // either direction, true to register and false to undo it.
  if (changes.associations && app.hooks.register_torrent_association)
    app.hooks.register_torrent_association(*changes.associations);
  app.list_dirty = true;
  log::logger("tolvane::torrents")
      ->info("torrent settings set: keep sharing {}, upload limit {}", result.keep_sharing ? "on" : "off",
             result.upload_on ? std::to_string(result.upload_kb) + " KB/s" : std::string("off"));
}

// Meant to be called on each pass, also while the window is closed: the start-up step comes before
// the search for an open form.
void show_torrent_settings(app::App& app, DialogWindows& windows, DialogStates& states) {
  // Once a run, on the first pass: the saved choices take effect.
  if (!app.torrent_sharing_started) {
    // Set before the work, so these steps run once even if both choices are off. A saved "off"
    // calls nothing here.
    app.torrent_sharing_started = true;
    if (app.settings.torrent_associations && app.hooks.register_torrent_association)
      app.hooks.register_torrent_association(true);
    if (app.settings.torrent_keep_sharing)
      app::apply_sharing(app, true);
  }
  // The form lives in states and is there while the window is open; without it there is nothing to
  // draw.
  auto* form = states.find<torrentdlg::TorrentSettingsForm>(k_torrent_settings_name);
  if (!form)
    return;
  // The size is worked out again on each pass, so the window is as wide as the notes and the
  // buttons inside it expect.
  const DialogWindowSpec spec{.name = k_torrent_settings_name,
                              .title = "Torrent settings",
                              .size = {k_torrent_settings_size.x + extra_width(), k_torrent_settings_size.y},
                              .escape = EscapeKey::close,
                              .enter = EnterKey::default_button};
  const TorrentSettingsAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return torrent_settings_ui(*form, width, x, y); });
  if (answer.is_none())
    return;
  // The form must not be used after this, as it belongs to the closed state. The answer carries
  // its own parsed values, so OK can still be applied below; a cancelled or closed window ends
  // here with the settings unchanged.
  states.close(k_torrent_settings_name);
  if (answer.kind == TorrentSettingsAnswer::Kind::ok)
    apply_torrent_settings(app, answer.result);
}

} // namespace tov::dialogs
