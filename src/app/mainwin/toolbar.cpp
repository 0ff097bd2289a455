/*
 * Describes a row of buttons by index, 0 to 10, and draws and hit-tests that row anew each frame.
 * One index picks a button's label, command, enabled state, width and icon, so the tables and
 * switches here have to agree on the order. draw_toolbar measures the translated labels, has
 * toolbar_widths shrink them to the panel, and moves the buttons that still do not fit behind an
 * overflow button. No command runs here: a click is returned in ToolbarOutput for the caller to
 * act on.
 */
#include "app/mainwin/toolbar.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "app/core/actions/selected.hpp"
#include "app/icons/themeicons.hpp"
#include "app/mainwin/overflow_menu.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/fit_allowed.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::main_window {
namespace {

using winui::on_screen;

using model::DownloadStatus;
using theme::Role;
namespace command = app::command;

// The position is the button's id. Reordering means changing toolbar_command, toolbar_enabled and
// toolbar_split as well. The texts are also the keys of the translation lookup in draw_toolbar, so
// rewording one changes what is looked up.
constexpr std::array<std::string_view, k_toolbar_buttons> k_labels = {
    "Add URL",          "Add Torrent", "Resume",    "Stop",        "Stop All",  "Delete",
    "Delete Completed", "Options",     "Scheduler", "Start Queue", "Stop Queue"};

// Also widens short labels: a natural width of 40 becomes 66.
constexpr float k_least = 66;
// Width of the arrow strip. toolbar_widths counts it in its total but leaves it out of its result,
// so callers add it themselves.
constexpr float k_split_extra = 15;

} // namespace

// An id past the end gives the last label: 11 reads as "Stop Queue", in step with the default case
// of toolbar_command.
std::string_view toolbar_label(std::size_t id) {
  return k_labels[std::min(id, k_toolbar_buttons - 1)];
}

app::UiCommand toolbar_command(std::size_t id) {
  switch (id) {
  case 0:
    return command::AddUrl{};
  case 1:
    return command::OpenTorrentFile{};
  case 2:
    return command::Resume{};
  case 3:
    return command::Stop{};
  case 4:
    return command::StopAll{};
  case 5:
    return command::Remove{};
  case 6:
    return command::DeleteCompleted{};
  case 7:
    return command::Options{};
  case 8:
    return command::Scheduler{};
  case 9:
    return command::StartQueue{0};
  // Covers id 10 and anything above it. The 0 here and in StartQueue is the same argument that
  // toolbar_enabled gives to queue_running.
  default:
    return command::StopQueue{0};
  }
}

namespace {

// Draws a border one unit thick as four strips inside r, so the outline does not grow past the
// filled area.
void edge(ImDrawList& painter, winui::Rect r, theme::Color colour) {
  winui::fill_rect(painter, on_screen({r.left, r.top, r.right, r.top + 1}), colour);
  winui::fill_rect(painter, on_screen({r.left, r.bottom - 1, r.right, r.bottom}), colour);
  winui::fill_rect(painter, on_screen({r.left, r.top, r.left + 1, r.bottom}), colour);
  winui::fill_rect(painter, on_screen({r.right - 1, r.top, r.right, r.bottom}), colour);
}

} // namespace

// Add Torrent, Start Queue and Stop Queue. Widths, hit-testing and the arrow drawing all ask here.
bool toolbar_split(std::size_t id) {
  return id == 1 || id == 9 || id == 10;
}

std::array<bool, k_toolbar_buttons> toolbar_enabled(const app::App& app) {
  std::vector<const model::Item*> selected;
  // Ids that find does not resolve are skipped. With no item left, any_selected is false for each
  // test, which disables Resume, Stop and Delete.
  for (auto id : app::target_ids(app.selection, false, 0))
    if (const auto* item = app.find(id))
      selected.push_back(item);
  // One matching item is enough: a selection of one running and one stopped download enables both
  // Resume and Stop.
  const auto any_selected = [&](auto pred) {
    return std::ranges::any_of(selected, [&](const model::Item* i) { return pred(*i); });
  };
  // Both queue buttons need a queue to exist, and the running state then enables exactly one of
  // the two.
  const bool first_queue = !app.queues.empty();
  const bool first_running = app.queue_running(0);
  // The values stand in button order, one for each entry of k_labels.
  return {
      true,
      true,
      any_selected([](const model::Item& i) {
        // A complete download can be resumed only if it has a gallery.
        return !i.is_running() && (i.status == DownloadStatus::queued ||
                                   i.status == DownloadStatus::stopped || i.status == DownloadStatus::error ||
                                   (i.status == DownloadStatus::complete && i.gallery.has_value()));
      }),
      any_selected([](const model::Item& i) { return i.is_running(); }),
      std::ranges::any_of(app.items, &model::Item::is_running),
      any_selected([](const model::Item& i) { return !i.is_running(); }),
      std::ranges::any_of(app.items,
                          [](const model::Item& i) { return i.status == DownloadStatus::complete; }),
      true,
      true,
      first_queue && !first_running,
      first_queue && first_running,
  };
}

// With eleven natural widths of 100 and a panel of 1000, the total is 1100 + 45 = 1145, too wide.
// The search closes in on (1000 - 45) / 11 = 86.8, and the floor makes each button 86, for a total
// of 991.
std::array<float, k_toolbar_buttons> toolbar_widths(std::span<const float, k_toolbar_buttons> natural,
                                                    float width) {
  // The row's full width under a cap, arrow strips included. It never falls as the cap grows,
  // which the bisection relies on.
  const auto total = [&](float cap) {
    float sum = 0;
    for (std::size_t i = 0; i < k_toolbar_buttons; ++i)
      sum += std::max(std::min(natural[i], cap), k_least) + (toolbar_split(i) ? k_split_extra : 0);
    return sum;
  };
  // An infinite cap leaves the natural widths alone, so a row that fits skips the search.
  float cap = INFINITY;
  if (total(cap) > width) {
    // low is not tested itself. If even the least widths, 11 * 66 + 45 = 771, exceed the panel, it
    // stays at 66 and the row comes out too wide; draw_toolbar then hides buttons.
    float low = k_least;
    float high = *std::ranges::max_element(natural);
    // Thirty halvings bring a range of a few hundred points below the precision of a float at
    // these sizes.
    for (int step = 0; step < 30; ++step) {
      const float mid = (low + high) / 2;
      // low moves only to a cap that was found to fit, so the result errs on the narrow side.
      if (total(mid) <= width)
        low = mid;
      else
        high = mid;
    }
    // Rounding down keeps button edges on whole steps and cannot make a fitting row too wide.
    cap = std::floor(low);
  }
  std::array<float, k_toolbar_buttons> widths{};
  for (std::size_t i = 0; i < k_toolbar_buttons; ++i)
    widths[i] = std::max(std::min(natural[i], cap), k_least);
  return widths;
}

// Positions are logical, left to right. on_screen turns them into screen positions when painting
// and hit-testing; the pointer and the menu position are converted by hand.
ToolbarOutput draw_toolbar(const app::App& app, float CT, float L, float R) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  winui::fill_rect(painter, on_screen({L, CT + 20, R, CT + 21}), winui::colour(Role::toolbar_line));
  winui::fill_rect(painter, on_screen({L, CT + 21, R, CT + 22}), winui::colour(Role::toolbar_line_light));
  winui::fill_rect(painter, on_screen({L, CT + 22, R, CT + 90}), winui::colour(Role::window));

  const winui::Font font = winui::dialog_font();
  std::array<std::string, k_toolbar_buttons> labels;
  std::array<float, k_toolbar_buttons> natural{};
  for (std::size_t i = 0; i < k_toolbar_buttons; ++i) {
    labels[i] = std::string(i18n::tr_in("toolbar", k_labels[i]));
    // The 12 is the label's side room. Eliding below takes the same 12 off, so a button at its
    // natural width shows its label whole.
    natural[i] = std::round(winui::layout_text(font, labels[i])) + 12;
  }
  const auto widths = toolbar_widths(natural, R - L);
  const auto enabled = toolbar_enabled(app);
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  const auto axis = winui::mirror_axis();
  // Mirroring is its own inverse: with the axis at 1000, a pointer at 900 on screen is at 100
  // logically.
  const float pointer_x = axis ? *axis - pointer.x : pointer.x; // logical

  // Buttons that would run past the window's edge go into the "»" menu.
  std::array<float, k_toolbar_buttons> room{};
  // Must equal the step by which x advances in the loop below, or the count of fitting buttons
  // would not match what is drawn.
  for (std::size_t id = 0; id < k_toolbar_buttons; ++id)
    room[id] = widths[id] + (toolbar_split(id) ? k_split_extra : 0);
  const std::size_t fit = buttons_that_fit(room, 0, L, R, k_overflow_width);

  ToolbarOutput out;
  winui::DrawListPainter icons(painter);
  float x = L;
  for (std::size_t id = 0; id < fit; ++id) {
    const float w = widths[id];
    const float e = toolbar_split(id) ? k_split_extra : 0;
    // Covers main part and arrow, and reaches 3 points below the highlight, which ends at CT + 87.
    const winui::Rect whole{x, CT + 22, x + w + e, CT + 90};
    const ImGuiID wid = winui::child_id("tb", std::to_string(id));
    // The enabled state is not passed here. It is checked below for the highlight and the command,
    // so a disabled button can still show the tooltip of a cut label.
    const winui::Response r = winui::interact(on_screen(whole), wid, true, winui::TabStop::no);
    // Assistive technology sees each button with its whole label.
    winui::widget_info(r, winui::AccessRole::button, labels[id], enabled[id], std::nullopt);
    // Needs no right-hand limit, as it is used only together with a hover or click on this button.
    // For x = 100 and w = 86 the arrow takes over from 186.
    const bool on_arrow = e > 0 && pointer_x >= x + w;
    const bool held = r.held && ImGui::IsMouseDown(0);
    if (enabled[id] && r.hovered) {
      const theme::Color hot = winui::colour(held ? Role::toolbar_pressed : Role::toolbar_hot);
      const winui::Rect main{x, CT + 22, x + w, CT + 87};
      if (e > 0) {
        // Starts one point inside the main part, so the two borders share a column.
        const winui::Rect arrow{x + w - 1, CT + 22, x + w + 15, CT + 87};
        // The part under the pointer gets the strong colour and the other the faint one, showing
        // which of the two a click would reach.
        winui::fill_rect(painter, on_screen(main), on_arrow ? winui::colour(Role::toolbar_hot_faint) : hot);
        winui::fill_rect(painter, on_screen(arrow), on_arrow ? hot : winui::colour(Role::toolbar_hot_faint));
        edge(painter, main, winui::colour(Role::toolbar_hot_border));
        edge(painter, arrow, winui::colour(Role::toolbar_hot_border));
        // Repaints the shared column after both borders. It stops at CT + 86 to keep the bottom
        // border line.
        winui::fill_rect(painter, on_screen({x + w - 1, CT + 22, x + w, CT + 86}),
                         winui::colour(Role::toolbar_hot_edge));
      } else {
        winui::fill_rect(painter, on_screen(main), hot);
        edge(painter, main, winui::colour(Role::toolbar_hot_border));
      }
    }
    const auto image = themeicons::icon_image(id, enabled[id]);
    // In the button's own place: mirrored, as the button is, right to left.
    const winui::Rect icon_box = on_screen({x + w / 2 - 16, CT + 29.5F, x + w / 2 + 16, CT + 61.5F});
    icons.draw_image(image.source, {icon_box.left, icon_box.top, icon_box.right, icon_box.bottom},
                     image.tint);

    std::string shown = labels[id];
    const bool cut = natural[id] > w;
    if (cut) {
      // A named object, so it lives through the elide_to_width call and ends with this block.
      const winui::CutsAt at(winui::CutPlace::shrunk_button);
      shown = winui::elide_to_width(font, labels[id], w - 12);
    }
    // Measured after the cut, so that the shortened text is what gets centred.
    const float label_w = winui::layout_text(font, shown);
    winui::paint_text(painter, font, x + std::floor((w - label_w) / 2) + (e > 0 ? 1 : 0), CT + 78, shown,
                      winui::colour(enabled[id] ? Role::menu_text : Role::toolbar_text_disabled));
    if (cut && r.hovered)
      winui::text_tooltip(labels[id]);
    if (e > 0) {
      // The divider at rest, a dark line beside a light one. Under the highlight the shared border
      // column takes its place.
      if (!r.hovered || !enabled[id]) {
        winui::fill_rect(painter, on_screen({x + w - 1, CT + 41, x + w, CT + 64}),
                         winui::colour(Role::toolbar_split_shadow));
        winui::fill_rect(painter, on_screen({x + w, CT + 41, x + w + 1, CT + 64}),
                         winui::colour(Role::toolbar_split_light));
      }
      const float cx = x + w + 7;
      // A triangle pointing down: the rows are 7, 5, 3 and 1 wide, centred in the 15 points of the
      // strip.
      for (int row = 0; row < 4; ++row) {
        const float half = float(3 - row);
        winui::fill_rect(painter,
                         on_screen({cx - half, CT + 51 + float(row), cx + half + 1, CT + 52 + float(row)}),
                         winui::colour(Role::toolbar_arrow));
      }
    }
    if (r.clicked) {
      // The arrow opens its menu even when the main part is disabled, for example on Start Queue
      // while the queue runs.
      if (on_arrow) {
        out.menu_kind = id == 1 ? main_window::MenuKind::torrent : main_window::MenuKind::queue;
        out.start = id == 9;
        // The button's leading edge as a screen position: its left edge, or its right edge when
        // mirrored.
        out.x = axis ? *axis - x : x;
        out.y = CT + 85;
      } else if (enabled[id]) {
        out.command = toolbar_command(id);
      }
    }
    x += w + e;
  }
  // x now stands just after the last drawn button, which is where the overflow button goes.
  if (fit < k_toolbar_buttons) {
    const winui::Rect whole{x, CT + 22, x + k_overflow_width, CT + 90};
    const winui::Response r =
        winui::interact(on_screen(whole), winui::child_id("tb", "more"), true, winui::TabStop::no);
    if (r.hovered) {
      const winui::Rect main{x, CT + 22, x + k_overflow_width, CT + 87};
      winui::fill_rect(
          painter, on_screen(main),
          winui::colour(r.held && ImGui::IsMouseDown(0) ? Role::toolbar_pressed : Role::toolbar_hot));
      edge(painter, main, winui::colour(Role::toolbar_hot_border));
      winui::text_tooltip(i18n::tr("More buttons"));
    }
    const winui::Font big{"tahoma-bold", 16};
    const float w = winui::layout_text(big, k_overflow_label);
    winui::paint_text(painter, big, x + std::floor((k_overflow_width - w) / 2), CT + 61, k_overflow_label,
                      winui::colour(Role::menu_text));
    winui::widget_info(r, winui::AccessRole::button, i18n::tr("More buttons"), true, std::nullopt);
    if (r.clicked) {
      out.menu_kind = main_window::MenuKind::overflow;
      // With 8 buttons drawn, the menu starts at id 8 and stands for 8, 9 and 10.
      out.first_hidden = fit;
      out.x = axis ? *axis - x : x;
      out.y = CT + 85;
    }
  }
  return out;
}

} // namespace tov::main_window
