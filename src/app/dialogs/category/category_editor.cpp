/*
 * Opens, draws and finishes the window that edits one category. open_category_editor stores a
 * CategoryEditorState, and show_category_editor looks it up, builds a view from the app and has
 * category_editor_ui draw the fields and report the buttons. Typing changes that state alone; the
 * settings change on OK, through categories::edit_result and apply_edit. A picked folder comes
 * back in a later call of show_category_editor, under the key k_category_folder_picker.
 */
#include "app/dialogs/category/category_editor.hpp"

#include <imgui.h>

#include "app/core/actions/pickers.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "base/log.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;
using winui::Rect;

// A set category means an existing one is being changed; apply_edit goes by the same mark to
// choose between changing and adding.
DialogWindowSpec editor_window(const CategoryEditorState& state) {
  return {.name = k_category_edit_name,
          .title = state.edit.category ? "Category properties" : "Add category",
          .size = k_category_edit_size,
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

} // namespace

CategoryEditorState category_editor_state(const app::App& app, std::optional<model::Category> category) {
  if (!category)
    return {};
  // The field opens with a folder filled in; stored_folder turns it back into "nothing stored" if
  // it is still the default on OK.
  const auto folder = model::category_folder(*category, app.downloads_dir, app.settings.category_dirs);
  // A locked category's sentence shows in its disabled field only.
  return CategoryEditorState{model::category_summary(*category, folder.string())};
}

// Gives false for a command of another kind, before any open editor is touched.
bool open_category_editor(app::App& app, Openers& openers, const app::UiCommand& command) {
  std::optional<model::Category> category;
  if (const auto* props = command.get<app::command::CategoryProps>())
    category = props->value;
  else if (!command.is<app::command::AddCategory>())
    return false;
  // A second ask replaces what the open editor shows.
  const bool was_open = openers.states.is_open(k_category_edit_name);
  // was_open has to be read before this close, which would make the answer no. Text typed in the
  // old editor is not carried over, as the state below is built afresh.
  openers.states.close(k_category_edit_name);
  if (was_open)
    raise_dialog_opening(k_category_edit_name);
  // The new state has an empty on_added; whoever wants to hear of the added category sets it in
  // the stored state afterwards.
  openers.states.open(k_category_edit_name, category_editor_state(app, category));
  if (was_open && openers.raise)
    openers.raise(k_category_edit_name);
  return true;
}

// Positions are offsets from (x, y) for a left-to-right layout. The mirror guard has to live until
// the return, so that all controls are flipped alike in a right-to-left language.
CategoryEditorAnswer category_editor_ui(CategoryEditorState& state, const CategoryEditorView& view,
                                        float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Read before the fields run: a focused field keeps them from what follows.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  model::CategoryEditState& edit = state.edit;

  (void)winui::label_right(painter, x + 90, y + 26, i18n::tr("Name:"), ink, x);
  const winui::EditResponse name =
      winui::text_field(on_screen({x + 98, y + 12, x + 408, y + 35}), edit.name, !view.locked, false);
  // Focus is given once per state: asked for in every frame, it would pull the user back out of
  // the other fields. A locked name takes no typing, so it gets none.
  if (!edit.focus_given && !view.locked) {
    winui::focus_editor(name.id);
    edit.focus_given = true;
  }
  (void)winui::label_right(painter, x + 90, y + 57, i18n::tr("File types:"), ink, x);
  (void)winui::text_field(on_screen({x + 98, y + 43, x + 408, y + 66}), edit.types, !view.locked, false);
  // Under the field; moved left when it needs more room, cut only past the
  // window's margin.
  const std::string_view hint = i18n::tr("Extensions separated by spaces, for example MP4 MKV R0*");
  const winui::LabelRect hint_at = winui::caption_fitted(
      painter, x + 98, y + 80, hint, winui::colour(theme::Role::text_muted), x + 413, x + 11);
  if (hint_at.cut)
    winui::full_text_tip(hint_at.rect, "category-types-hint", hint);

  (void)winui::label_right(painter, x + 90, y + 112, i18n::tr("Folder:"), ink, x);
  const winui::ButtonEntry browse_entry[] = {{"Browse...", 73}};
  // Worked out before the folder field is drawn, as that field ends 8 short of the button: a wider
  // button narrows the field instead of covering it.
  const auto [b, w] = winui::buttons_right(408, 8, browse_entry, 160).front();
  (void)winui::text_field(on_screen({x + 98, y + 98, x + b - 8, y + 121}), edit.folder, true, false);
  const winui::Response browse = winui::button(on_screen({x + b, y + 99, x + b + w, y + 120}), "Browse...",
                                               winui::ButtonKind::normal, false);

  // The labels include the edited category's own, so own_label is passed along to let it keep its
  // name.
  const bool clash = !view.locked && categories::name_clashes(edit.name, view.labels, view.own_label);
  if (clash)
    (void)winui::label_fit_tip(painter, x + 98, y + 142,
                               i18n::tr("There is already a category with this name"),
                               winui::colour(theme::Role::error), x + 408, "category-taken");
  // A name of spaces counts as empty, because edit_result trims it before it is stored.
  const bool empty = !view.locked && text::trim(edit.name).empty();
  // A locked category can always be confirmed, since only its folder can have changed.
  const bool ok_enabled = view.locked || (!empty && !clash);
  const Rect ok_rect = on_screen({x + 254, y + 164, x + 327, y + 185});
  const winui::Response ok = winui::button(
      ok_rect, "OK", ok_enabled ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, ok_enabled);
  // Says why OK is disabled; a clash needs no such tip, having its own red line above.
  if (empty)
    winui::hover_text_over(ok.rect, "Type the category's name");
  const winui::Response cancel = winui::button(on_screen({x + 335, y + 164, x + 408, y + 185}), "Cancel",
                                               winui::ButtonKind::normal, false);

  CategoryEditorAnswer answer;
  // Kept apart from the kind, so that "Browse..." leaves the window open. A press while a picker
  // is open is dropped.
  answer.browse = browse.clicked && !view.picking;
  if (cancel.clicked)
    answer.kind = CategoryEditorAnswer::Kind::cancel;
  else if (ok_enabled && ok.clicked)
    answer.kind = CategoryEditorAnswer::Kind::ok;
  return answer;
}

void show_category_editor(app::App& app, DialogWindows& windows, DialogStates& states) {
  auto* state = states.find<CategoryEditorState>(k_category_edit_name);
  if (!state)
    return;
  // Taken before the body is drawn, so the field shows the picked folder in this same frame.
  if (auto folder = app::take_picked_path(app, k_category_folder_picker))
    state->edit.folder = folder->string();
  const std::optional<model::Category> category = state->edit.category;
  // Built anew on each call, so the clash test follows categories added or renamed while the
  // window is open.
  const CategoryEditorView view{.locked = categories::is_locked(category),
                                .own_label = category ? model::category_label(*category) : std::string(),
                                .labels = categories::category_labels(),
                                .picking = app.pickers.holds(k_category_folder_picker)};
  const CategoryEditorAnswer answer =
      show_dialog_window(windows, editor_window(*state), [&](float width, float x, float y) {
        return category_editor_ui(*state, view, width, x, y);
      });
  if (answer.browse) {
    // The picker gets the folder as it stands in the field, typed changes included.
    app::start_picker(app, k_category_folder_picker,
                      app::folder_request(std::string(i18n::tr("Category folder")), state->edit.folder),
                      app::StartFolder::only_existing);
  }
  if (answer.is_none())
    return;
  // The result and the callback are taken out first: the state belongs to the dialog states, and
  // the pointer must not be used after the close below.
  const categories::CategoryEditResult result = categories::edit_result(state->edit);
  const auto on_added = std::move(state->on_added);
  states.close(k_category_edit_name);
  // Cancel ends here, with the window closed and the settings untouched.
  if (answer.kind != CategoryEditorAnswer::Kind::ok)
    return;
  const model::Category edited = categories::apply_edit(app.settings, result, app.downloads_dir);
  log::logger("tolvane::app")
      ->info("category {} {}", model::category_label(edited), result.category ? "changed" : "added");
  app.list_dirty = true;
  // Called last, when the settings already hold the new category, and only for an addition.
  if (!result.category && on_added)
    on_added(edited);
}

} // namespace tov::dialogs
