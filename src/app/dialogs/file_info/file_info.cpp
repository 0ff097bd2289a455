#include "app/dialogs/file_info/file_info.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/actions/free_target.hpp"
#include "app/core/actions/new_download.hpp"
#include "app/core/debrid/routing_read.hpp"
#include "app/dialogs/category/category_editor.hpp"
#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/routine/util/server_line.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/host/fonts.hpp"
#include "app/model/address.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/profile_folder.hpp"
#include "app/model/seen.hpp"
#include "app/settings/settings.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/history_combo.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "debrid/accounts.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/job.hpp"
#include "engine/download/naming.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/envelope.hpp"

namespace tov::dialogs {
namespace {

namespace fs = std::filesystem;
using winui::on_screen;
using winui::Rect;

void start_probe(const app::App& app, FileInfoState& state) {
  state.service_label = debrid::service_label(app::read_routing(app), state.address);
  app::Probe probe = app::start_probe(app, state.address, state.request.get(), state.direct);
  state.facts = std::move(probe.facts);
  state.probe = std::move(probe.slot);
}

fs::path category_folder_of(const app::App& app, model::Category category) {
  return model::category_folder(category, app.downloads_dir, app.settings.category_dirs);
}

std::string file_name_of(const FileInfoState& state) {
  return model::resolve_against_profile(state.save_as).filename().string();
}

// What the window offers is a free name: a download of the list, a file on
// the disk or a running download holding it would have the new download
// write into the other's files (and Cancel delete them). `own` is the
// window's own download, which keeps its name.
std::string save_as_text(const app::App& app, const fs::path& folder, std::string_view name,
                         const std::optional<fs::path>& own) {
  return model::path_for_display(app::free_target(app, folder, name, own));
}

// The window's fields as its answers hand them on.
app::NewDownloadChoice choice_of(const FileInfoState& state) {
  return {.address = state.address,
          .request = state.request,
          .dest = model::resolve_against_profile(state.save_as),
          .category = state.category,
          .description = state.description,
          .direct = state.direct,
          .service_offered = state.service_label.has_value(),
          .name_from_address = !state.folder_pinned && !state.facts.known(),
          .size = state.facts.tag == ProbeFacts::Tag::sized ? std::optional(state.facts.size) : std::nullopt,
          .remember_folder = state.remember_folder};
}

// The target of the download the window started at once, while it still
// fetches what the window shows.
std::optional<fs::path> own_target(const app::App& app, const FileInfoState& state) {
  if (!state.started)
    return std::nullopt;
  const model::Item* item = app.find(*state.started);
  if (!item || !app::started_fits(*item, choice_of(state), state.started_direct))
    return std::nullopt;
  return item->dest;
}

// Save As follows a name (from the address or the server) unless the user
// chose the folder or name.
void follow_name(const app::App& app, FileInfoState& state, std::string_view name) {
  if (state.folder_pinned || name.empty())
    return;
  state.category = model::category_for_file(name);
  state.save_as = save_as_text(app, category_folder_of(app, state.category), name, own_target(app, state));
}

void set_category(const app::App& app, FileInfoState& state, model::Category category) {
  state.category = category;
  state.save_as =
      save_as_text(app, category_folder_of(app, category), file_name_of(state), own_target(app, state));
}

void set_folder(const app::App& app, FileInfoState& state, const fs::path& folder) {
  state.save_as = save_as_text(app, folder, file_name_of(state), own_target(app, state));
  state.folder_pinned = true;
}

// Whether Save As names a file: not blank, no folder separator at its end,
// a file name part, and (as far as the check has answered) no folder.
bool save_as_usable(FileInfoState& state, const app::App& app) {
  const std::string_view typed = text::trim(state.save_as);
  if (typed.empty() || typed.ends_with('/') || typed.ends_with('\\'))
    return false;
  const fs::path resolved = model::resolve_against_profile(state.save_as);
  if (resolved.filename().empty())
    return false;
  state.folder_check.ask(resolved, app.wake);
  return !state.folder_check.answer(resolved).value_or(false);
}

bool folder_exists(FileInfoState& state, const app::App& app) {
  const fs::path folder = model::resolve_against_profile(state.save_as).parent_path();
  state.parent_check.ask(folder, app.wake);
  return state.parent_check.answer(folder).value_or(false);
}

app::NewDownloadAnswer answer_of(const FileInfoState& state, app::NewDownloadAnswer::Kind kind,
                                 std::optional<std::uint64_t> held) {
  return {.kind = kind,
          .choice = choice_of(state),
          .started = held,
          .started_direct = state.started_direct,
          .save_as_changed = held && state.started_save_as != state.save_as};
}

// The download the window started at once, while it still fetches what the
// window shows; one started for an address or a way the user has since
// changed is given up (it leaves with its files), and none is held.
std::optional<std::uint64_t> held_download(const app::App& app, FileInfoState& state,
                                           app::AnswerQueue& answers) {
  if (!state.started)
    return std::nullopt;
  const model::Item* item = app.find(*state.started);
  if (item && app::started_fits(*item, choice_of(state), state.started_direct))
    return item->id;
  answers.push(answer_of(state, app::NewDownloadAnswer::Kind::give_up_started, state.started));
  state.started.reset();
  return std::nullopt;
}

// The automatic start: once the server answered and the folder is there.
void automatic_start(const app::App& app, FileInfoState& state, std::optional<std::uint64_t> held,
                     app::AnswerQueue& answers) {
  if (!app.settings.start_immediately || state.sample || held || !state.facts.known() ||
      !folder_exists(state, app))
    return;
  // Half a typed path ("/t" on the way to "/tmp/x.zip") names no place the
  // user chose: the download would be written there while they type.
  if (state.save_as_typing)
    return;
  // A Save As typed onto what another download or file holds is not started
  // early: taking it out again on Cancel would delete what is not its own.
  if (state.save_as == state.held_save_as)
    return;
  if (!app::target_is_free(app, model::resolve_against_profile(state.save_as))) {
    state.held_save_as = state.save_as;
    return;
  }
  state.started_save_as = state.save_as;
  state.started_direct = state.direct;
  app::NewDownloadAnswer start = answer_of(state, app::NewDownloadAnswer::Kind::start_at_once, std::nullopt);
  // The server's answer goes with the download, which reads on from it.
  start.choice.open_answer = std::move(state.facts.open_answer);
  answers.push(std::move(start));
}

void take_probe(const app::App& app, FileInfoState& state) {
  if (state.facts.tag != ProbeFacts::Tag::asking || !state.probe)
    return;
  auto facts = state.probe->take();
  if (!facts)
    return;
  state.probe.reset();
  state.facts = std::move(*facts);
  if (state.facts.known())
    follow_name(app, state, naming::safe_file_name(state.facts.name));
}

// The controls of one look, in points from the box's corner; rectangles
// are x, y, width, height.
struct Box {
  float x, y, w, h;
  Rect at(float ox, float oy) const { return on_screen({ox + x, oy + y, ox + x + w, oy + y + h}); }
};
struct InfoLayout {
  bool design = false;
  ImVec2 size;
  ImVec2 url_label;
  Box url;
  ImVec2 category_label;
  Box category;
  Box add_category;
  ImVec2 save_as_label;
  Box save_as;
  Box browse;
  ImVec2 remember;
  Box remembered;
  ImVec2 description_label;
  Box description;
  ImVec2 server_label;
  Box server;    // x, y, right edge
  ImVec2 status; // centre x, y
  float preview_y;
  float buttons_y;
  float button_h;
};

InfoLayout classic_info_layout() {
  return {.design = false,
          .size = k_file_info_size,
          .url_label = {88, 18},
          .url = {96, 5, 366, 23},
          .category_label = {88, 46},
          .category = {96, 36, 174, 21},
          .add_category = {276, 35, 22, 21},
          .save_as_label = {88, 77},
          .save_as = {96, 63, 335, 21},
          .browse = {439, 64, 22, 21},
          .remember = {104, 90},
          .remembered = {104, 112, 348, 23},
          .description_label = {87, 161},
          .description = {96, 148, 366, 23},
          .server_label = {88, 193},
          .server = {96, 193, 462, 0},
          .status = {515, 103},
          .preview_y = 128,
          .buttons_y = 206,
          .button_h = 21};
}

InfoLayout design_info_layout() {
  return {.design = true,
          .size = k_file_info_design_size,
          .url_label = {22, 26},
          .url = {20, 34, 440, 34},
          .category_label = {22, 90},
          .category = {20, 98, 220, 34},
          .add_category = {248, 98, 34, 34},
          .save_as_label = {22, 154},
          .save_as = {20, 162, 398, 34},
          .browse = {426, 162, 34, 34},
          .remember = {20, 208},
          .remembered = {44, 230, 416, 28},
          .description_label = {22, 282},
          .description = {20, 290, 440, 34},
          .server_label = {22, 354},
          .server = {64, 354, 460, 0},
          .status = {539, 110},
          .preview_y = 135,
          .buttons_y = 384,
          .button_h = 34};
}

// Gives the label's logical right edge.
float field_label(ImDrawList& painter, const InfoLayout& layout, float x, float y, ImVec2 place,
                  std::string_view english) {
  const std::string shown(i18n::tr(english));
  if (layout.design) {
    const winui::Font bold{"tahoma-bold", 12};
    winui::paint_text(painter, bold, x + place.x, y + place.y, shown, winui::colour(theme::Role::text));
    return x + place.x + winui::layout_text(bold, shown);
  }
  // Right-aligned at the anchor, on the text's line.
  const float w = winui::layout_text(winui::dialog_font(), shown);
  winui::caption(painter, x + place.x - w, y + place.y, shown, winui::colour(theme::Role::text));
  return x + place.x;
}

std::string status_text(const ProbeFacts& facts) {
  switch (facts.tag) {
  case ProbeFacts::Tag::asking:
    return "...";
  case ProbeFacts::Tag::sized:
    return size_text(facts.size);
  case ProbeFacts::Tag::known:
    return std::string(i18n::tr("unknown"));
  case ProbeFacts::Tag::failed:
    return std::string(i18n::tr("Error"));
  }
  return {};
}

FileInfoAnswer info_body(const InfoLayout& layout, FileInfoState& state, const app::App& app, float x,
                         float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Enter starts the download wherever the focus is but on Cancel and
  // Download Later (a focused "..." or "+" does not take it), so the body
  // reads it before its buttons do.
  const bool enter = winui::enter_pressed();
  const auto mirror =
      winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + layout.size.x);
  const float extra_w = std::max(std::max(73.0F, winui::text_width("Preview", 73)) - 92.0F, 0.0F);
  const float half = std::floor(extra_w / 2);

  if (layout.design) {
    const Rect card = on_screen({x + layout.status.x + half - (124 + extra_w) / 2, y + 34,
                                 x + layout.status.x + half + (124 + extra_w) / 2, y + 188});
    painter.AddRectFilled({card.left, card.top}, {card.right, card.bottom},
                          winui::to_imgui(winui::colour(theme::Role::plane)), 14);
    painter.AddRect({card.left, card.top}, {card.right, card.bottom},
                    winui::to_imgui(winui::colour(theme::Role::group_line)), 14);
    const float band_top = y + layout.buttons_y + (state.service_label ? 26.0F : 0.0F) - 12;
    const Rect band = on_screen({x, band_top, x + layout.size.x + extra_w, band_top + 70});
    winui::fill_rect(painter, band, winui::colour(theme::Role::plane));
    winui::fill_rect(painter, {band.left, band.top, band.right, band.top + 1},
                     winui::colour(theme::Role::group_line));
  }

  // 1. The address.
  field_label(painter, layout, x, y, layout.url_label, "URL");
  const Rect url_rect = layout.url.at(x, y);
  const winui::EditResponse url = winui::text_field(url_rect, state.address_text, true, false);
  if (url.changed) {
    auto parsed = model::parse_user_url(state.address_text);
    if (parsed && download::scheme_supported(*parsed)) {
      state.address_invalid = false;
      if (parsed->serialize() != state.address.serialize()) {
        state.address = std::move(*parsed);
        if (!state.folder_pinned)
          follow_name(app, state,
                      naming::safe_file_name(naming::content_disposition_name(std::nullopt, state.address)));
        state.facts = ProbeFacts{};
        state.probe.reset(); // the host restarts the probe
        // What a browser said was about the old address: its referrer,
        // cookies, name, size, type and posted data go with it, and a file
        // it described is no longer known to be served directly.
        if (state.request && (state.request->size || state.request->mime))
          state.direct = false;
        state.request.reset();
      }
    } else {
      state.address_invalid = true;
    }
  }
  if (state.address_invalid)
    winui::draw_error_border(painter, url_rect);

  // 2. The category.
  field_label(painter, layout, x, y, layout.category_label, "Category");
  const std::vector<model::Category> categories = model::all_categories();
  std::vector<std::string> labels;
  std::size_t current = 0;
  for (std::size_t i = 0; i < categories.size(); ++i) {
    labels.push_back(model::category_label(categories[i]));
    if (categories[i] == state.category)
      current = i;
  }
  std::vector<std::string_view> shown(labels.begin(), labels.end());
  if (auto picked = winui::combo_box(layout.category.at(x, y), shown, current, true, "file-info-category"))
    if (*picked < categories.size())
      set_category(app, state, categories[*picked]);
  const bool add_category =
      winui::button(layout.add_category.at(x, y), "+", winui::ButtonKind::normal, false).clicked;

  // 4. Save As.
  field_label(painter, layout, x, y, layout.save_as_label, "Save As");
  const Rect save_rect = layout.save_as.at(x, y);
  const winui::EditResponse save = winui::combo_edit(save_rect, state.save_as);
  if (!state.focus_given) {
    winui::focus_editor(save.id);
    state.focus_given = true;
  }
  if (save.changed)
    state.folder_pinned = true;
  state.save_as_typing = save.has_focus && (state.save_as_typing || save.changed);
  const winui::Response arrow = winui::combo_arrow_button(save_rect, "save-as", state.history_open);
  if (arrow.clicked || winui::open_key_pressed(save))
    state.history_open = !state.history_open;
  winui::keep_combo_keys(save, state.history_open);
  std::vector<std::string> folders;
  for (const auto& entry : state.folder_history)
    folders.push_back(model::path_for_display(model::resolve_against_profile(entry)));
  if (!state.history_open) {
    const fs::path folder = model::resolve_against_profile(state.save_as).parent_path();
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < state.folder_history.size() && !at; ++i)
      if (model::resolve_against_profile(state.folder_history[i]) == folder)
        at = i;
    if (auto step = winui::list_arrow_keys(save, state.folder_history.size(), at)) {
      set_folder(app, state, model::resolve_against_profile(state.folder_history[*step]));
      winui::set_editor_text(save.id, state.save_as);
    }
  } else if (auto chosen = winui::history_combo("save-as-history", save_rect, folders,
                                                i18n::tr("No folders yet"), state.history_open)) {
    set_folder(app, state, model::resolve_against_profile(state.folder_history[*chosen]));
    winui::set_editor_text(save.id, state.save_as);
  }

  const bool pick_folder =
      winui::button(layout.browse.at(x, y), "...", winui::ButtonKind::normal, false).clicked;

  // 6. Remember the folder for the category.
  const std::string category_name = model::category_label(state.category);
  const std::string remember = i18n::format_named(i18n::tr("Remember this path for \"{category}\" category"),
                                                  {{"category", category_name}});
  if (!layout.design)
    winui::group_frame(painter, on_screen({x + 96, y + 97, x + 462, y + 142}),
                       std::pair{x + 104, x + 127 + winui::layout_text(winui::dialog_font(), remember)});
  (void)winui::check_box(x + layout.remember.x, y + layout.remember.y, state.remember_folder, remember, true);
  // The category's folder as it stands: what "Remember this path" would
  // replace with the Save As folder at Start or Later.
  std::string remembered = model::path_for_display(category_folder_of(app, state.category));
  while (remembered.ends_with('/'))
    remembered.pop_back();
  remembered += '/';
  (void)winui::readonly_field(layout.remembered.at(x, y), remembered, "remembered-folder");

  // 7. The description.
  field_label(painter, layout, x, y, layout.description_label, "Description");
  (void)winui::text_field(layout.description.at(x, y), state.description, true, false);
  // 9. Where the server stands: nothing known yet while it is asked, its
  // place once it answered with a round trip, nothing after a failure.
  const float extra_h = state.service_label ? 26.0F : 0.0F;
  const float label_end =
      field_label(painter, layout, x, y, {layout.server_label.x, layout.server_label.y + extra_h}, "Server");
  const bool timed = state.facts.server && state.facts.server->rtt_ms;
  // The place's icon keeps a gap from the label, however long it is.
  const float server_x = std::max(x + layout.server.x, std::ceil(label_end) + 8);
  if (state.facts.tag == ProbeFacts::Tag::asking || (state.facts.known() && timed))
    whereis::server_location_section(painter, server_x, y + layout.server.y + extra_h, x + layout.server.w,
                                     state.facts.known() ? state.facts.server : std::nullopt, "file-info");

  // 8. Through the debrid service, when one would unlock the address.
  if (state.service_label) {
    bool through = !state.direct;
    const std::string label =
        i18n::format_named(i18n::tr("Download through {service}"), {{"service", *state.service_label}});
    const ImVec2 at = layout.design ? ImVec2{20, 332} : ImVec2{96, 186};
    if (winui::check_box(x + at.x, y + at.y, through, label, true, 1, x + (layout.design ? 460 : 462))
            .clicked) {
      state.direct = !through;
      state.facts = ProbeFacts{};
      state.probe.reset(); // asked again, the other way
    }
  }

  // 11. The status column: the file type's icon, then what is known.
  std::string extension = model::resolve_against_profile(state.save_as).extension().string();
  if (!extension.empty())
    extension = text::ascii_lower(std::string_view(extension).substr(1));
  winui::icon(painter, winui::FileTypeLarge{std::move(extension)}, x + (layout.design ? 524 : 500) + half,
              y + (layout.design ? 52 : 45));
  const std::string status = status_text(state.facts);
  const float status_w = winui::layout_text(winui::dialog_font(), status);
  const float centre = layout.status.x + half;
  if (state.facts.tag == ProbeFacts::Tag::failed)
    (void)winui::copyable_text(on_screen({x + centre - status_w / 2, y + layout.status.y - 13,
                                          x + centre + status_w / 2, y + layout.status.y + 2}),
                               "file-info-error", state.facts.error, true);
  winui::caption(painter, x + centre - status_w / 2, y + layout.status.y, status,
                 winui::colour(theme::Role::text));
  const float preview_w = std::max(73.0F, winui::text_width("Preview", 73));
  const Rect preview =
      on_screen({x + centre - preview_w / 2, y + layout.preview_y, x + centre + preview_w / 2,
                 y + layout.preview_y + std::min(layout.button_h + 2, 30.0F)});
  (void)winui::button(preview, "Preview", winui::ButtonKind::disabled, false);
  if (ImGui::IsMouseHoveringRect({preview.left, preview.top}, {preview.right, preview.bottom}))
    winui::text_tooltip(i18n::tr("Preview isn't available yet"));

  // 12. The buttons.
  const bool usable = save_as_usable(state, app);
  const bool enabled = !state.address_invalid && usable;
  const auto kind = [&](winui::ButtonKind on) { return enabled ? on : winui::ButtonKind::disabled; };
  Rect start_r, later_r, cancel_r;
  const float by = y + layout.buttons_y + extra_h;
  if (layout.design) {
    const auto width = [](std::string_view english) {
      return std::clamp(winui::text_width(english, 110), 110.0F, 200.0F);
    };
    const float right = x + layout.size.x + extra_w - 20;
    const float sw = width("Start Download"), lw = width("Download Later"), cw = width("Cancel");
    start_r = {right - sw, by, right, by + layout.button_h};
    later_r = {start_r.left - 10 - lw, by, start_r.left - 10, by + layout.button_h};
    cancel_r = {later_r.left - 10 - cw, by, later_r.left - 10, by + layout.button_h};
  } else {
    // As designed for English; longer labels widen the row to the left.
    constexpr std::array<winui::RowEntry, 3> k_designed{
        {{"Download Later", 97, 120}, {"Start Download", 225, 120}, {"Cancel", 352, 110}}};
    const winui::RowPlaces row = winui::layout_labels(k_designed, 19, 11, 200);
    const auto place = [&](std::size_t i) {
      return Rect{x + row[i].first, by, x + row[i].first + row[i].second, by + layout.button_h};
    };
    later_r = place(0);
    start_r = place(1);
    cancel_r = place(2);
  }
  const winui::Response later =
      winui::button(on_screen(later_r), "Download Later", kind(winui::ButtonKind::normal), false, true, 9);
  const winui::Response start = winui::button(on_screen(start_r), "Start Download",
                                              kind(winui::ButtonKind::default_), enabled, true, 0);
  const winui::Response cancel =
      winui::button(on_screen(cancel_r), "Cancel", winui::ButtonKind::normal, false, true, 0);
  if (!enabled)
    for (const winui::Response* r : {&start, &later})
      if (r->hovered)
        winui::text_tooltip(
            i18n::tr(state.address_invalid ? "Invalid address" : "Type the file's name in Save As"));
  // While a list is open, Enter and Escape are its own.
  const bool lists_open = state.history_open || winui::combo_list_open("file-info-category");
  if (lists_open)
    winui::claim_key(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
  if (cancel.clicked)
    return {FileInfoAnswer::Kind::cancel};
  const FileInfoAnswer keep{
      .kind = FileInfoAnswer::Kind::keep, .add_category = add_category, .pick_folder = pick_folder};
  if (!enabled)
    return keep;
  const bool enter_taken = winui::key_claimed(ImGui::GetIO().KeyMap[ImGuiKey_Enter]);
  if (start.clicked || (enter && !lists_open && !enter_taken && !winui::enter_taken_by_button()))
    return {FileInfoAnswer::Kind::start};
  if (later.clicked)
    return {FileInfoAnswer::Kind::later};
  return keep;
}

} // namespace

namespace {

std::optional<model::Category> category_of_key(std::string_view key) {
  for (const model::Category& category : model::all_categories())
    if (model::category_key(category) == key)
      return category;
  return std::nullopt;
}

// The state before the server is asked.
FileInfoState initial_state(const app::App& app, PendingAdd add) {
  const ipc::Envelope* request = add.request.get();
  const bool named = request && request->name;
  const std::string name = naming::safe_file_name(
      named ? *request->name : naming::content_disposition_name(std::nullopt, add.address));
  FileInfoState state{.address = std::move(add.address), .request = std::move(add.request)};
  state.address_text = state.address.serialize();
  std::optional<model::Category> given;
  if (request && request->category)
    given = category_of_key(*request->category);
  state.category = given.value_or(model::category_for_file(name));
  const bool folder_given = request && request->dir && !request->dir->empty();
  state.save_as =
      save_as_text(app, folder_given ? fs::path(*request->dir) : category_folder_of(app, state.category),
                   name, std::nullopt);
  state.folder_pinned = folder_given;
  state.service_label = debrid::service_label(app::read_routing(app), state.address);
  // What the browser told of the file is the server's own answer: the file
  // is served directly.
  state.direct = request && (request->size || request->mime);
  state.folder_history = app.settings.folder_history;
  state.remember_folder = app.settings.change_folder_on_last;
  if (named) {
    // The browser knows the file: nothing to ask the server.
    state.facts = {.tag = request->size ? ProbeFacts::Tag::sized : ProbeFacts::Tag::known,
                   .size = request->size.value_or(0),
                   .name = name,
                   .error = {},
                   .server = std::nullopt,
                   .open_answer = nullptr};
  }
  return state;
}

} // namespace

FileInfoState file_info_state(const app::App& app, PendingAdd add) {
  FileInfoState state = initial_state(app, std::move(add));
  if (state.facts.tag == ProbeFacts::Tag::asking)
    start_probe(app, state);
  return state;
}

void follow_service(const app::App& app, FileInfoState& state) {
  std::optional<std::string> label = debrid::service_label(app::read_routing(app), state.address);
  if (label == state.service_label)
    return;
  state.service_label = std::move(label);
  if (!state.direct)
    start_probe(app, state);
}

void open_file_info(const app::App& app, DialogStates& states, PendingAdd add) {
  if (FileInfoState* open = states.find<FileInfoState>(k_file_info_name)) {
    open->waiting.push_back(std::move(add));
    return;
  }
  reset_window_state(k_file_info_name);
  states.open(k_file_info_name, file_info_state(app, std::move(add)));
}

void open_sample_file_info(const app::App& app, DialogStates& states) {
  if (states.is_open(k_file_info_name))
    return;
  auto address = url::Url::parse("https://example.com/files/holiday-photos.zip");
  if (!address)
    return;
  auto request = std::make_shared<ipc::Envelope>();
  request->name = "holiday-photos.zip";
  request->size = 48'213'504;
  FileInfoState state = file_info_state(app, PendingAdd{std::move(*address), std::move(request)});
  state.sample = true;
  reset_window_state(k_file_info_name);
  states.open(k_file_info_name, std::move(state));
}

void hold_started(DialogStates& states, std::uint64_t id) {
  if (FileInfoState* open = states.find<FileInfoState>(k_file_info_name))
    open->started = id;
}

bool holds_started(DialogStates& states, std::uint64_t id) {
  const FileInfoState* open = states.find<FileInfoState>(k_file_info_name);
  return open && open->started == id;
}

void keep_unanswered_adds(app::App& app, DialogStates& states) {
  FileInfoState* open = states.find<FileInfoState>(k_file_info_name);
  if (!open)
    return;
  std::deque<PendingAdd> waiting = std::move(open->waiting);
  if (!open->started && !open->sample)
    (void)app::keep_unanswered_download(app, choice_of(*open));
  for (PendingAdd& add : waiting)
    (void)app::keep_unanswered_download(app, choice_of(initial_state(app, std::move(add))));
  states.close(k_file_info_name);
  app.list_dirty = true;
}

FileInfoAnswer file_info_ui(FileInfoState& state, const app::App& app, float x, float y) {
  return info_body(classic_info_layout(), state, app, x, y);
}

FileInfoAnswer file_info_design_ui(FileInfoState& state, const app::App& app, float x, float y) {
  return info_body(design_info_layout(), state, app, x, y);
}

void show_file_info(HostView host, DialogWindows& windows, DialogStates& states) {
  FileInfoState* state = states.find<FileInfoState>(k_file_info_name);
  if (!state)
    return;
  const app::App& app = host.app;
  // The category editor "+" asked for opened after the last frame's answers.
  if (state->category_asked)
    if (auto* editor = states.find<CategoryEditorState>(k_category_edit_name)) {
      state->category_asked = false;
      editor->on_added = [&states](const model::Category& added) {
        if (auto* asking = states.find<FileInfoState>(k_file_info_name))
          asking->added_category = added;
      };
    }
  take_probe(app, *state);
  // What "+" or "..." asked for has come back: the keyboard goes back to
  // Save As, which it changed, so that the next Enter starts the download
  // rather than pressing the button again.
  if (auto added = std::exchange(state->added_category, std::nullopt)) {
    set_category(app, *state, *added);
    state->focus_given = false;
  }
  if (auto picked = app::take_picked_path(host.pickers, k_file_info_picker)) {
    set_folder(app, *state, *picked);
    state->focus_given = false;
  }
  if (state->facts.tag == ProbeFacts::Tag::asking && !state->probe)
    start_probe(app, *state);
  follow_service(app, *state);
  const std::optional<std::uint64_t> held = held_download(app, *state, states.answers().queue);
  const bool design = theme::is_oressa();
  const float extra_w = std::max(std::max(73.0F, winui::text_width("Preview", 73)) - 92.0F, 0.0F);
  const ImVec2 base = design ? k_file_info_design_size : k_file_info_size;
  const float extra_h = state->service_label ? 26.0F : 0.0F;
  const DialogWindowSpec spec{.name = k_file_info_name,
                              .title = k_file_info_title,
                              .size = {base.x + extra_w, base.y + extra_h},
                              // An address a browser or another program handed over
                              // takes no focus from the window the user types in.
                              .by_itself = state->request != nullptr,
                              .minimize = true,
                              .escape = EscapeKey::close};
  const FileInfoAnswer answer =
      show_dialog_window(windows, spec, [state, &app, design](float, float x, float y) {
        return design ? file_info_design_ui(*state, app, x, y) : file_info_ui(*state, app, x, y);
      });
  if (answer.add_category) {
    states.answers().queue.push(app::UiCommand(app::command::AddCategory{}));
    state->category_asked = true;
  }
  if (answer.pick_folder)
    states.answers().queue.push(
        app::StartPicker{std::string(k_file_info_picker),
                         {.kind = platform::DialogKind::folder,
                          .title = std::string(i18n::tr("Select a folder")),
                          .start_folder = model::resolve_against_profile(state->save_as).parent_path()},
                         app::StartFolder::only_existing});
  // Start Download and Download Later into a folder that is not there ask
  // first ("Create folder"); the window stays until that is answered.
  ParentAnswer parent = ParentAnswer::none;
  if (answer.kind == FileInfoAnswer::Kind::start || answer.kind == FileInfoAnswer::Kind::later) {
    parent = ParentAnswer::ok;
    state->pending = answer.kind;
  } else if (answer.kind == FileInfoAnswer::Kind::cancel) {
    parent = ParentAnswer::cancelled;
  }
  const fs::path folder = model::resolve_against_profile(state->save_as).parent_path();
  if ((parent == ParentAnswer::none && !state->missing_folder) ||
      ensure_folder(windows, state->missing_folder, parent, folder, k_file_info_name) == FolderStep::wait) {
    // Still open: the download may start at once.
    automatic_start(app, *state, held, states.answers().queue);
    return;
  }
  using Kind = app::NewDownloadAnswer::Kind;
  const Kind kind = answer.kind == FileInfoAnswer::Kind::cancel     ? Kind::cancel
                    : state->pending == FileInfoAnswer::Kind::later ? Kind::later
                                                                    : Kind::start;
  app::NewDownloadAnswer chosen = answer_of(*state, kind, held);
  if (kind == Kind::start && !held)
    chosen.choice.open_answer = std::move(state->facts.open_answer);
  states.answers().queue.push(std::move(chosen));
  std::deque<PendingAdd> waiting = std::move(state->waiting);
  states.close(k_file_info_name);
  if (!waiting.empty()) {
    PendingAdd next = std::move(waiting.front());
    waiting.pop_front();
    open_file_info(app, states, std::move(next));
    states.find<FileInfoState>(k_file_info_name)->waiting = std::move(waiting);
  }
}

} // namespace tov::dialogs
