#include "app/dialogs/properties/properties.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/core/actions/pickers.hpp"
#include "app/core/app/commands.hpp"
#include "app/dialogs/routine/util/server_line.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/icons/mime.hpp"
#include "app/model/status_text.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;
using winui::Rect;

// The desktop's name for the file's type ("ZIP archive"); without one,
// "ZIP File" for "a.zip", "File" without an extension.
std::string file_type_name(std::string_view file_name) {
  if (std::string described = fileicons::type_description_for_name(file_name); !described.empty())
    return described;
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == file_name.size())
    return std::string(i18n::tr("File"));
  std::string ext(file_name.substr(dot + 1));
  std::ranges::transform(ext, ext.begin(),
                         [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  return i18n::format_named(i18n::tr("{ext} File"), {{"ext", ext}});
}

std::string size_value(const model::Item& item) {
  if (!item.size)
    return {};
  return i18n::format_named(i18n::tr("{size} ({bytes} Bytes)"),
                            {{"size", size_text(*item.size)}, {"bytes", i18n::format_count(*item.size)}});
}

// Only a plain download has one server.
bool plain_download(const model::Item& item) {
  return !item.torrent && !item.video && !item.gallery;
}

// The server's value: where it stands (the running or last job's report,
// which the list keeps as the download's server) once it has run, else
// what is known instead.
std::string server_text(const model::Item& item) {
  if (!plain_download(item))
    return std::string(i18n::tr("not one server (peers, or a helper's)"));
  return std::string(i18n::tr("known once it has run"));
}
bool shows_server_place(const model::Item& item) {
  return plain_download(item) && item.server.has_value();
}
void server_place(ImDrawList& painter, float x, float y, float right, const model::Item& item) {
  whereis::server_location_section(painter, x, y, right, item.server, fmt::format("props-{}", item.id));
}

// A text at (x, y) cut before the body's right column, copyable, with the
// whole text as a tooltip when cut.
void copyable_row(ImDrawList& painter, ImVec2 origin, float x, float y, std::string_view text,
                  theme::Color ink) {
  const winui::LabelRect laid =
      winui::label_fit(painter, origin.x + x, origin.y + y, text, ink, origin.x + 466);
  const std::string key = fmt::format("props-{}", static_cast<int>(y));
  winui::copy_context_menu(winui::copyable_text(laid.rect, key, text, laid.cut), text);
}

// The address, referer, user: a text field when it may change, else
// read-only. The field's editor, none when read-only.
// A read-only box whose selection is kept by ("props", its top), the
// logical top of `rect`.
void readonly_row(Rect rect, std::string_view text, float origin_y) {
  (void)winui::readonly_box_b(on_screen(rect), text, {"props", winui::key_edge(rect.top - origin_y)});
}

std::optional<winui::EditResponse> edit_or_show(Rect rect, std::string& text, bool editable, float origin_y) {
  if (editable)
    return winui::text_field(on_screen(rect), text, true, false);
  readonly_row(rect, text, origin_y);
  return std::nullopt;
}

std::string picker_id(std::uint64_t id) {
  return fmt::format("move-to-{}", id);
}

} // namespace

bool open_properties_window(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::Properties>() || !openers.download)
    return false;
  const model::Item* item = app.find(*openers.download);
  if (!item)
    return true;
  const std::string name = properties::window_name(item->id);
  // A picker answered after an earlier window of this download closed:
  // its folder was for that window.
  if (!openers.states.is_open(name))
    (void)app::take_picker_answer(app, picker_id(item->id));
  (void)open_or_raise(openers, name, properties::first_state(app, *item));
  return true;
}

namespace {

// Where a look puts the controls both looks share.
struct Places {
  Rect target, move, address, description, referer, user, password, open, ok, files;
  ImVec2 through;      // the service check box
  float through_limit; // and its right limit
  ImVec2 message;      // the message line's start
  float error_y;       // where a refused OK's message stands instead
  float message_limit; // and its right limit
  float last_try_y;    // the "Last try" row, above the message
  // The design look's footer band's top, on the screen; the fields stay
  // above it.
  std::optional<float> footer_top{};
};

// The design look's body height; its footer band is the last 72 points.
constexpr float k_design_height = 664;

// The captions and values of the classic look: a label column and rows.
Places classic_look(ImDrawList& painter, ImVec2 o, const model::Item& item, theme::Color ink) {
  static constexpr std::array<std::string_view, 8> k_labels{
      "Type:", "Status:", "Size:", "Save To:", "Address:", "Description:", "Referer:", "Server:"};
  float c = 87;
  for (std::string_view label : k_labels)
    c = std::max(c, winui::text_width(label, 0) + 1);
  winui::icon(painter, winui::FileTypeLarge{winui::file_type_of(item.file_name).extension}, o.x + 11,
              o.y + 11);
  copyable_row(painter, o, 87, 31, item.file_name, ink);
  winui::etched_line(painter, o.x + 11, o.y + 50, 456);
  const std::array<std::pair<std::string_view, std::string>, 3> rows{{
      {"Type:", file_type_name(item.file_name)},
      {"Status:", model::status_cell_text(item)},
      {"Size:", size_value(item)},
  }};
  const std::array<float, 3> row_y{69, 88, 108};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    winui::caption(painter, o.x + 11, o.y + row_y[i], i18n::tr(rows[i].first), ink);
    copyable_row(painter, o, c, row_y[i], rows[i].second, ink);
  }
  winui::caption(painter, o.x + 11, o.y + 128, i18n::tr("Server:"), ink);
  if (shows_server_place(item))
    server_place(painter, o.x + c, o.y + 128, o.x + 466, item);
  else
    copyable_row(painter, o, c, 128, server_text(item), ink);
  winui::caption(painter, o.x + 11, o.y + 155, i18n::tr("Save To:"), ink);
  winui::caption(painter, o.x + 11, o.y + 186, i18n::tr("Address:"), ink);
  winui::caption(painter, o.x + 11, o.y + 217, i18n::tr("Description:"), ink);
  winui::etched_line(painter, o.x + 11, o.y + 233, 456);
  winui::caption(painter, o.x + 11, o.y + 251, i18n::tr("The web page from which this file was obtained:"),
                 ink);
  const bool has_page = item.runtime.request && item.runtime.request->referer;
  copyable_row(painter, o, 11, 272, has_page ? *item.runtime.request->referer : i18n::tr("Unknown"), ink);
  winui::etched_line(painter, o.x + 11, o.y + 282, 456);
  winui::caption(painter, o.x + 11, o.y + 308, i18n::tr("Referer:"), ink);
  (void)winui::label_right(painter, o.x + 110, o.y + 336, i18n::tr("Login"), ink, o.x + 8);
  (void)winui::label_right(painter, o.x + 110, o.y + 363, i18n::tr("Password"), ink, o.x + 8);
  winui::etched_line(painter, o.x + 11, o.y + 378, 456);
  const auto at = [&](float l, float t, float r, float b) {
    return Rect{o.x + l, o.y + t, o.x + r, o.y + b};
  };
  // "Open" as designed for English; a longer label widens it up to 8
  // points before OK.
  constexpr std::array<winui::RowEntry, 1> k_open{{{"Open", 259, 73}}};
  const auto [open_x, open_w] = winui::layout_labels_rev(k_open, 8, 385, 120).front();
  return {.target = at(c, 140, 383, 163),
          .move = at(393, 141, 466, 162),
          .address = at(c, 171, 467, 194),
          .description = at(c, 202, 467, 225),
          .referer = at(c, 291, 467, 314),
          .user = at(120, 321, 309, 342),
          .password = at(120, 350, 309, 371),
          .open = at(open_x, 390, open_x + open_w, 411),
          .ok = at(393, 390, 466, 411),
          .files = at(170, 390, 248, 411),
          .through = {322, 329},
          .through_limit = 467,
          .message = {o.x + 11, o.y + 415},
          .error_y = 415,
          .message_limit = o.x + 250,
          .last_try_y = 396};
}

// A section heading of the design-system look: the label without its colon.
void heading(ImDrawList& painter, ImVec2 o, float x, float y, std::string_view english) {
  std::string text(i18n::tr(english));
  while (!text.empty() && text.back() == ':')
    text.pop_back();
  winui::paint_text(painter, winui::Font{"tahoma-bold", 12}, o.x + x, o.y + y, text,
                    winui::colour(theme::Role::text_muted));
}

// The design-system look: a header with the file's type, a card with size
// and server, sections with headings, and a footer band with the buttons.
// `lift`: how far the footer band rises from its place to stay in sight.
Places design_look(ImDrawList& painter, ImVec2 o, const model::Item& item, theme::Color ink, float lift) {
  const auto at = [&](float l, float t, float r, float b) {
    return Rect{o.x + l, o.y + t, o.x + r, o.y + b};
  };
  const ImU32 card = winui::to_imgui(winui::colour(theme::Role::window));
  const ImU32 line = winui::to_imgui(winui::colour(theme::Role::text_muted));
  const Rect tile = on_screen(at(20, 18, 72, 70));
  painter.AddRectFilled({tile.left, tile.top}, {tile.right, tile.bottom},
                        winui::to_imgui(winui::colour(theme::Role::selection)), 15);
  winui::icon(painter, winui::FileTypeLarge{winui::file_type_of(item.file_name).extension}, o.x + 30,
              o.y + 28);
  {
    // The name in the header's bold face, cut in its middle, keeping its
    // own direction; copyable, and whole as a tooltip when cut.
    const winui::Font bold{"tahoma-bold", 15};
    const std::string name = i18n::isolate_bidi(i18n::first_strong_isolate, item.file_name);
    const std::string shown = winui::elide_middle(bold, name, 450);
    const Rect laid = winui::paint_text(painter, bold, o.x + 86, o.y + 40, shown, ink);
    (void)winui::copyable_text_keyed(laid, "props", "name", item.file_name, shown != name);
  }
  const std::string type_status =
      fmt::format("{}  \u00b7  {}", file_type_name(item.file_name), model::status_cell_text(item));
  (void)winui::label_fit(painter, o.x + 86, o.y + 62, type_status, winui::colour(theme::Role::text_muted),
                         o.x + 536);
  const Rect box = on_screen(at(20, 86, 540, 160));
  painter.AddRectFilled({box.left, box.top}, {box.right, box.bottom}, card, 14);
  painter.AddRect({box.left, box.top}, {box.right, box.bottom}, line, 14);
  const float w = std::max(winui::text_width("Size:", 0), winui::text_width("Server:", 0)) - 16;
  winui::caption(painter, o.x + 36, o.y + 115, i18n::tr("Size:"), winui::colour(theme::Role::text_muted));
  const std::string size = item.size ? size_value(item) : std::string("\u2014");
  const winui::LabelRect size_laid = winui::label_fit(painter, o.x + 50 + w, o.y + 115, size, ink, o.x + 524);
  (void)winui::copyable_text_keyed(size_laid.rect, "props", "size", size, size_laid.cut);
  winui::caption(painter, o.x + 36, o.y + 142, i18n::tr("Server:"), winui::colour(theme::Role::text_muted));
  if (shows_server_place(item))
    server_place(painter, o.x + 50 + w, o.y + 142, o.x + 524, item);
  else
    (void)winui::label_fit(painter, o.x + 50 + w, o.y + 142, server_text(item), ink, o.x + 524);
  heading(painter, o, 22, 190, "Save To:");
  heading(painter, o, 22, 254, "Address:");
  heading(painter, o, 22, 318, "Description:");
  heading(painter, o, 22, 382, "The web page from which this file was obtained:");
  const bool has_page = item.runtime.request && item.runtime.request->referer;
  const std::string page(has_page ? *item.runtime.request->referer : i18n::tr("Unknown"));
  const winui::LabelRect page_laid =
      winui::label_fit(painter, o.x + 22, o.y + 403, page, winui::colour(theme::Role::text_muted), o.x + 540);
  (void)winui::copyable_text_keyed(page_laid.rect, "props", "page", page, page_laid.cut);
  heading(painter, o, 22, 436, "Referer:");
  heading(painter, o, 22, 500, "Login");
  heading(painter, o, 288, 500, "Password");
  const Rect footer = on_screen(at(0, 592 - lift, 560, 664 - lift));
  painter.AddRectFilled({footer.left, footer.top}, {footer.right, footer.bottom}, card);
  painter.AddLine({footer.left, footer.top}, {footer.right, footer.top}, line);
  const float m = std::clamp(winui::text_width("Move", 0), 90.0F, 160.0F);
  const float k = std::clamp(winui::text_width("OK", 0), 90.0F, 160.0F);
  const float b = std::clamp(winui::text_width("Open", 0), 90.0F, 160.0F);
  const float f = std::clamp(winui::text_width("Files...", 0), 90.0F, 160.0F);
  return {.target = at(20, 198, 530 - m, 232),
          .move = at(540 - m, 198, 540, 232),
          .address = at(20, 262, 540, 296),
          .description = at(20, 326, 540, 360),
          .referer = at(20, 444, 540, 478),
          .user = at(20, 508, 274, 542),
          .password = at(286, 508, 540, 542),
          .open = at(530 - k - b, 611 - lift, 530 - k, 645 - lift),
          .ok = at(540 - k, 611 - lift, 540, 645 - lift),
          .files = at(520 - k - b - f, 611 - lift, 520 - k - b, 645 - lift),
          .through = {20, 552},
          .through_limit = 540,
          .message = {o.x + 20, o.y + 642 - lift},
          .error_y = 633 - lift,
          // 14 points before the leftmost footer button.
          .message_limit = o.x + 516 - k - b - (item.torrent ? f + 10 : 0),
          .last_try_y = 622 - lift,
          .footer_top = o.y + 592 - lift};
}

} // namespace

ImVec2 properties_size() {
  return theme::is_oressa() ? ImVec2{560, k_design_height} : k_properties_size;
}

PropertiesAnswer properties_ui(properties::PropertiesState& state, const PropertiesView& view, float width,
                               float x, float y) {
  const model::Item& item = view.item;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  const properties::Editable can = properties::editable(item);
  const ImVec2 origin{x, y};
  // The design look's footer, with OK and Open, stays in sight: in a window
  // too short for the whole body (a small screen, a large interface size)
  // it rises to the window's bottom, and the fields scroll under it.
  const float lift = theme::is_oressa() ? std::clamp(y + k_design_height - painter.GetClipRectMax().y, 0.0F,
                                                     k_design_height / 2)
                                        : 0.0F;
  const Places at = theme::is_oressa() ? design_look(painter, origin, item, ink, lift)
                                       : classic_look(painter, origin, item, ink);
  // What lies under the risen footer is neither drawn nor pointed at.
  const bool clip_fields = lift > 0 && at.footer_top.has_value();
  if (clip_fields)
    ImGui::PushClipRect({-1e6F, -1e6F}, {1e6F, *at.footer_top}, true);

  readonly_row(at.target, properties::shown_target(state, item).string(), y);
  const bool move_enabled = can.can_move && !view.picking;
  const Rect move_rect = on_screen(at.move);
  const winui::Response move = winui::button(
      move_rect, "Move", move_enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  if (!can.can_move && hovered(move_rect))
    winui::text_tooltip(i18n::tr(can.running
                                     ? "Pause the download first"
                                     : "Only a finished download, or one not started yet, can be moved"));

  const auto address = edit_or_show(at.address, state.address, can.editable, y);
  if (address && !state.focus_given) {
    winui::focus_editor(address->id);
    state.focus_given = true;
  }
  if (address && address->changed)
    state.error.reset();
  (void)winui::text_field(on_screen(at.description), state.description, true, false);
  (void)edit_or_show(at.referer, state.referer, can.editable, y);
  (void)edit_or_show(at.user, state.user, can.editable, y);
  const winui::EditResponse password =
      winui::text_field(on_screen(at.password), state.password, can.editable, true);
  // The design look's headings are painted in the bold face, not as
  // captions: the field keeps its name all the same.
  if (theme::is_oressa())
    winui::set_access_label(password.id, std::string(i18n::tr("Password")));
  if (state.service) {
    bool through = !state.direct;
    const std::string label =
        i18n::format_named(i18n::tr("Through {service}"), {{"service", *state.service}});
    if (winui::check_box(x + at.through.x, y + at.through.y, through, label, can.editable, 1,
                         x + at.through_limit)
            .clicked &&
        can.editable)
      state.direct = !through;
  }
  if (clip_fields)
    ImGui::PopClipRect();

  if (state.error) {
    // The refusal tells what to mend: it shows whole, its lines rising from
    // the message's row beside the buttons where one line does not hold it.
    const std::vector<std::string> lines = winui::wrap_words(*state.error, at.message_limit - at.message.x);
    const float step = 13; // a paragraph's lines apart
    const float first =
        y + at.error_y - step * static_cast<float>(std::max<std::size_t>(lines.size(), 1) - 1);
    if (lines.size() <= 1)
      (void)winui::label_fit_tip(painter, at.message.x, first, *state.error,
                                 winui::colour(theme::Role::error), at.message_limit, "props-error");
    else
      for (std::size_t i = 0; i < lines.size(); ++i)
        winui::caption(painter, at.message.x, first + step * static_cast<float>(i), lines[i],
                       winui::colour(theme::Role::error));
  } else if (!can.complete) {
    const std::string last =
        i18n::format_named(i18n::tr("Last try  {last}"), {{"last", item.last_try.value_or("")}});
    copyable_row(painter, origin, at.message.x - x, at.last_try_y, last, ink);
    const std::string result = i18n::format_named(
        i18n::tr("Result: {result}"), {{"result", item.error ? *item.error : model::status_cell_text(item)}});
    (void)winui::label_fit_tip(painter, at.message.x, at.message.y, result,
                               winui::colour(item.error ? theme::Role::error : theme::Role::text),
                               at.message_limit, "props-result");
  }

  const Rect open_rect = on_screen(at.open);
  const winui::Response open = winui::button(
      open_rect, "Open", can.complete ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  if (!can.complete && hovered(open_rect))
    winui::text_tooltip(i18n::tr("The download isn't complete yet"));
  winui::Response files{};
  if (item.torrent)
    files = winui::button(on_screen(at.files), "Files...", winui::ButtonKind::normal, false);
  const winui::Response ok = winui::button(on_screen(at.ok), "OK", winui::ButtonKind::default_, true);

  PropertiesAnswer answer;
  if (ok.clicked) {
    auto edit = properties::confirm(state, item);
    if (edit)
      return {.kind = PropertiesAnswer::Kind::ok, .edit = std::move(*edit)};
    state.error = std::move(edit.error());
    return answer;
  }
  answer.pick_folder = move.clicked && move_enabled;
  answer.open_file = open.clicked && can.complete;
  answer.files = files.clicked;
  return answer;
}

void show_properties(app::App& app, DialogWindows& windows, DialogStates& states) {
  for (const std::string& name : states.names()) {
    auto* state = states.find<properties::PropertiesState>(name);
    if (!state)
      continue;
    const model::Item* item = app.find(state->id);
    if (!item) {
      states.close(name);
      continue;
    }
    const std::string picker = picker_id(state->id);
    if (auto folder = app::take_picked_path(app, picker))
      state->folder = std::move(*folder);
    const model::Item shown = *item; // the answer may change the list
    const PropertiesView view{shown, app.pickers.holds(picker)};
    const DialogWindowSpec spec{.name = name,
                                .title = k_properties_title,
                                .size = properties_size(),
                                .cascade = "properties-",
                                .escape = EscapeKey::close,
                                .enter = EnterKey::default_button};
    const PropertiesAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
      return properties_ui(*state, view, width, x, y);
    });
    if (answer.pick_folder) {
      const auto start =
          shown.dest.has_parent_path() ? std::optional(shown.dest.parent_path()) : std::nullopt;
      app::start_picker(app, picker,
                        {.kind = platform::DialogKind::folder,
                         .title = std::string(i18n::tr("Move to folder")),
                         .start_folder = start});
    }
    if (answer.open_file)
      app::run_command(app, app::command::Open{}, true, shown.id);
    if (answer.files)
      app::run_command(app, app::command::TorrentFiles{}, true, shown.id);
    if (answer.is_none())
      continue;
    const PropertiesAnswer::Kind kind = answer.kind;
    const properties::PropertyEdit edit = answer.edit;
    states.close(name);
    if (kind == PropertiesAnswer::Kind::ok)
      properties::apply_edit(app, edit);
  }
}

} // namespace tov::dialogs
