// The Save to page: each category's file types and folder, the category
// editor and the restore of the built-in categories, and the two folder
// switches.
#include <algorithm>

#include "app/core/actions/pickers.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/options/model.hpp"
#include "app/options/pages.hpp"
#include "app/options/save_to_rules.hpp"
#include "app/options/widgets.hpp"
#include "app/settings/edit_entries.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::options {
namespace {

using winui::on_screen;
using winui::Rect;

void readonly_text(Rect rect, std::string_view text) {
  (void)winui::readonly_box_a(on_screen(rect), text, false,
                              {"options", winui::key_edge(rect.left), winui::key_edge(rect.top)});
}

bool push(Rect rect, std::string_view label, bool enabled = true) {
  return winui::button(on_screen(rect), label,
                       enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
             .clicked &&
         enabled;
}

} // namespace

void save_to_page(OptionsState& state, const PageContext& context, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const theme::Color ink = winui::colour(theme::Role::text);
  page_header(painter, x, y, page_of(PageId::save_to).icon, "Categories, file types, folders", true, 201, 58,
              398);
  group_box(painter, x, y, 21, 94, 380, 201, "Save To...");
  const std::vector<model::Category> categories = model::all_categories();
  state.save_to_category = std::min(state.save_to_category, categories.size() - 1);
  winui::caption(painter, x + 30, y + 127, i18n::tr("Category"), ink);
  std::vector<std::string> names;
  for (model::Category category : categories)
    names.push_back(model::category_name(category));
  const std::vector<std::string_view> items(names.begin(), names.end());
  if (auto picked = winui::combo_box(on_screen({x + 30, y + 136, x + 242, y + 157}), items,
                                     state.save_to_category, true, "opt-category"))
    pick_category(state, *picked, context.downloads_dir);
  const model::Category shown = categories[state.save_to_category];
  const float button_w =
      std::clamp(std::max(winui::text_width("New", 73), winui::text_width("Edit...", 73)), 73.0F, 142.0F);
  if (push({x + 392 - button_w, y + 105, x + 392, y + 126}, "New")) {
    commit_category_folder(state, context.downloads_dir);
    state.category_editor = dialogs::CategoryEditorState{};
  }
  if (push({x + 392 - button_w, y + 137, x + 392, y + 158}, "Edit...")) {
    commit_category_folder(state, context.downloads_dir);
    const auto folder = model::category_folder(shown, context.downloads_dir, w.category_dirs);
    state.category_editor = dialogs::CategoryEditorState{model::category_summary(shown, folder.string())};
  }
  const std::string label = model::category_label(shown);
  // Fitted to the window: moved left within the frame when the text needs
  // it, then up to the window's edge; cut only past that.
  const std::string types_label =
      i18n::format_named(i18n::tr("Automatically put in \"{category}\" category the following file types:"),
                         {{"category", label}});
  const float window_right =
      winui::column_text_x(painter.GetClipRectMin().x, painter.GetClipRectMax().x).second;
  const bool in_frame = x + 24 + winui::layout_text(winui::dialog_font(), types_label) <= x + 400;
  const winui::LabelRect types_at =
      winui::caption_fitted(painter, x + 31, y + 178, types_label, ink,
                            in_frame ? x + 405 : std::max(x + 405, window_right + 5), x + 24);
  if (types_at.cut)
    winui::full_text_tip(types_at.rect, "saveto-types", types_label);
  readonly_text({x + 31, y + 185, x + 393, y + 208}, model::category_description(shown));
  const std::string folder_label = i18n::format_named(
      i18n::tr("Default download directory for \"{category}\" category"), {{"category", label}});
  (void)winui::label_fit_tip(painter, x + 30, y + 230, folder_label, ink, x + 400, "saveto-folder");
  const float browse_w = std::clamp(winui::text_width("Browse", 73), 73.0F, 160.0F);
  (void)winui::text_field(on_screen({x + 31, y + 239, x + 392 - browse_w - 7, y + 262}), state.folder_text,
                          true, false);
  const bool picking = context.app.pickers.holds(k_category_folder_picker_id);
  if (push({x + 392 - browse_w, y + 240, x + 392, y + 261}, "Browse") && !picking) {
    context.then([request = app::folder_request(folder_label, state.folder_text)](app::App& app) {
      app::start_picker(app, k_category_folder_picker_id, request);
    });
  }
  commit_category_folder(state, context.downloads_dir);
  (void)winui::check_box(
      x + 33, y + 271, w.change_folder_on_last,
      i18n::format_named(i18n::tr("Change folder for \"{category}\" category on last selected"),
                         {{"category", label}}),
      true);
  (void)check(x + 33, y + 306, w.set_creation_date, "Set file creation date as provided by the server");
  // The box keeps its place beside Browse; a text longer than its line (a
  // wider font, a translation) wraps in a taller box, and the paragraph and
  // the frame's bottom move down by the lines it added.
  const std::string_view not_used = i18n::tr("Not used: file parts are written next to the file");
  const float box_right = x + 390 - browse_w - 6;
  const float box_height = winui::readonly_wrapped_height(not_used, box_right - (x + 30));
  const float added = box_height - winui::k_readonly_box_height;
  (void)winui::readonly_box_wrapped(on_screen({x + 30, y + 349, box_right, y + 349 + box_height}), not_used,
                                    {"options", winui::key_edge(x + 30), winui::key_edge(y + 349)});
  (void)push({x + 390 - browse_w, y + 350, x + 390, y + 371}, "Browse", false);
  // Wrapped inside the frame, which ends at 401: a wider column would
  // run the text across its edge.
  constexpr float paragraph_step = 13;
  const int lines = winui::paragraph(
      painter, x + 30, y + 387 + added,
      i18n::tr("Kestrun Download Manager writes every connection straight into the final\nfile "
               "(a sparse part file next to it), so no temporary directory and no\nassembling "
               "step are needed."),
      winui::colour(theme::Role::text), x + 392, paragraph_step);
  const float text_bottom = 387 + added + float(lines) * paragraph_step;
  group_box(painter, x, y, 21, 334, 380, std::max(118.0F, text_bottom + 13 - 334), "Temporary directory");
  // In the design look the row reaches into the footer band, whose Help
  // button starts 222 points into the page: the button is as wide as its text.
  const float restore_right =
      theme::is_oressa()
          ? x + 21 + std::clamp(winui::text_width("Restore the built-in categories", 73), 73.0F, 232.0F)
          : x + 253;
  if (push({x + 21, y + 477, restore_right, y + 498}, "Restore the built-in categories")) {
    commit_category_folder(state, context.downloads_dir);
    state.question = restore_question();
  }
}

} // namespace tov::options
