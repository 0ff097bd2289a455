/*
 * Draws the picker windows and carries each question from the own dialogs to its answer. Each
 * frame, show_file_pickers opens windows for new questions, takes in finished listings, draws each
 * body and acts on what it returned. The body changes only the picker's own state: moving to
 * another folder or making one is returned as a wish and done after the window is drawn. A path
 * leaves only through file_picker::confirm, so OK, Enter and a double click on a file all meet the
 * same checks.
 */
#include "app/dialogs/file_picker/file_picker.hpp"

#include <algorithm>

#include <GLFW/glfw3.h>

#include "app/dialogs/file_picker/own_dialogs.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;
using winui::Rect;

constexpr float k_row = 20;
constexpr float k_list_top = 62;
// Rows drawn at once; the box is 20 * 11 + 4 = 224 units high to hold them.
constexpr std::size_t k_rows = 11;

// A title given with the request wins; an empty one counts as none and falls back to the kind's
// own.
std::string_view title_of(const platform::DialogRequest& request) {
  if (request.title && !request.title->empty())
    return *request.title;
  switch (request.kind) {
  case platform::DialogKind::folder:
    return "Choose a folder";
  case platform::DialogKind::save_file:
    return "Save as";
  case platform::DialogKind::open_file:
    break;
  }
  return "Open a file";
}

} // namespace

// Draws one frame and returns what the user asked for. `none` keeps the window open, perhaps with
// a wish to move or to make a folder; the chosen and cancelled answers are built afresh, so they
// carry no such wish.
PickerAnswer file_picker_ui(file_picker::PickerState& state, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool enter = winui::enter_pressed();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  PickerAnswer answer;
  bool double_clicked_file = false;
  bool picked_now = false;

  winui::caption(painter, x + 11, y + 24, i18n::tr("Look in:"), ink);
  // At least 80 units for the label, more when its text is wider, so that a long translation
  // doesn't run under the field.
  const float look_x = std::max(80.0F, winui::text_width("Look in:", 0));
  // A folder or a save question can make the folder it wants.
  const bool can_make = state.request.kind != platform::DialogKind::open_file;
  (void)winui::readonly_field(on_screen({x + look_x, y + 9, x + (can_make ? 274.0F : 366.0F), y + 32}),
                              state.folder.string(), "picker-folder");
  if (can_make && winui::button(on_screen({x + 282, y + 10, x + 368, y + 31}), "New folder",
                                winui::ButtonKind::normal, false, true)
                      .clicked)
    answer.make_folder = true;
  if (winui::button(on_screen({x + 376, y + 10, x + 449, y + 31}), "Up", winui::ButtonKind::normal, false)
          .clicked)
    answer.up = true;
  // Both act on the listing: the keyboard goes back to the name, so that the
  // next Enter answers with it.
  if (answer.make_folder || answer.up)
    winui::focus_editor(state.name_editor);

  // The entries, in a framed box; the arrows move the pick, Backspace goes up.
  const Rect box =
      on_screen({x + 11, y + k_list_top - 22, x + 449, y + k_list_top - 22 + k_row * k_rows + 4});
  painter.AddRectFilled({box.left, box.top}, {box.right, box.bottom},
                        winui::to_imgui(winui::colour(theme::Role::window)));
  painter.AddRect({box.left, box.top}, {box.right, box.bottom},
                  winui::to_imgui(winui::colour(theme::Role::text_muted)));
  // Three cases: no listing yet while the worker reads, a listing that failed with its message,
  // and the entries. The outer optional tells the first, the expected inside it the other two, so
  // both must be checked before the entries are touched.
  if (!state.listing) {
    winui::caption(painter, x + 17, y + k_list_top, i18n::tr("Reading the folder..."),
                   winui::colour(theme::Role::text_muted));
  } else if (!*state.listing) {
    (void)winui::label_fit(painter, x + 17, y + k_list_top, state.listing->error(),
                           winui::colour(theme::Role::error), x + 443);
  } else {
    const auto& entries = **state.listing;
    if (!entries.empty()) {
      const std::size_t last = entries.size() - 1;
      if (winui::key_pressed(GLFW_KEY_DOWN)) {
        // With nothing picked, either arrow starts at the first entry; after that the pick stops
        // at both ends instead of wrapping round.
        file_picker::pick(state, state.selected ? std::min(*state.selected + 1, last) : 0);
        picked_now = true;
      }
      if (winui::key_pressed(GLFW_KEY_UP)) {
        file_picker::pick(state, state.selected ? (*state.selected > 0 ? *state.selected - 1 : 0) : 0);
        picked_now = true;
      }
    }
    // Scrolls just far enough to keep the pick in the last row. With 11 rows, pick 10 leaves
    // `first` at 0; pick 11 makes it 11 - 11 + 1 = 1, so rows 1 to 11 show.
    const std::size_t first = state.selected && *state.selected >= k_rows ? *state.selected - k_rows + 1 : 0;
    for (std::size_t i = first; i < entries.size() && i < first + k_rows; ++i) {
      const float top = y + k_list_top - 20 + k_row * static_cast<float>(i - first);
      const Rect row = on_screen({x + 13, top, x + 447, top + k_row});
      const bool picked = state.selected == i;
      if (picked)
        painter.AddRectFilled({row.left, row.top}, {row.right, row.bottom},
                              winui::to_imgui(winui::colour(theme::Role::selection)));
      // The slash is only for show: picks and moves use the entry's bare name.
      const std::string shown = entries[i].folder ? entries[i].name + "/" : entries[i].name;
      (void)winui::label_fit(painter, x + 17, top + 15, shown,
                             winui::colour(picked ? theme::Role::selection_text : theme::Role::text),
                             x + 443);
      if (hovered(row) && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        file_picker::pick(state, i);
        picked_now = true;
      }
      // A double click goes into a folder, and chooses a file as OK does.
      if (hovered(row) && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        // The move waits for the caller, because it resets the listing this loop is still reading.
        if (entries[i].folder)
          answer.enter = entries[i].name;
        else
          double_clicked_file = true;
      }
    }
  }

  const bool folder_question = state.request.kind == platform::DialogKind::folder;
  winui::caption(painter, x + 11, y + 298, i18n::tr(folder_question ? "Folder:" : "File name:"), ink);
  const float name_x = std::max(80.0F, winui::text_width(folder_question ? "Folder:" : "File name:", 0));
  // The editor shows its own copy while it is edited: a pick goes there too.
  if (picked_now || state.name_moved)
    winui::set_editor_text(state.name_editor, state.name);
  // Cleared once the editor has the text; left set, it would overwrite the user's typing at each
  // frame.
  state.name_moved = false;
  const winui::EditResponse name =
      winui::text_field(on_screen({x + name_x, y + 283, x + 449, y + 306}), state.name, true, false);
  state.name_editor = name.id;
  // The keyboard goes to the name once, at the first frame; doing it each frame would keep the
  // user from ever leaving the box.
  if (!state.focus_given) {
    winui::focus_editor(name.id);
    state.focus_given = true;
  }
  // The message was about the old text, so the first edit takes it away.
  if (name.changed)
    state.error.reset();
  // While the name box has the keyboard, Backspace deletes a character there and must not change
  // the folder.
  if (!name.has_focus && winui::key_pressed(GLFW_KEY_BACKSPACE))
    answer.up = true;
  if (state.error)
    (void)winui::label_fit_tip(painter, x + 11, y + 336, *state.error, winui::colour(theme::Role::error),
                               x + 290, "picker-error");

  const winui::Response ok =
      winui::button(on_screen({x + 295, y + 320, x + 368, y + 341}), "OK", winui::ButtonKind::default_, true);
  const winui::Response cancel = winui::button(on_screen({x + 376, y + 320, x + 449, y + 341}), "Cancel",
                                               winui::ButtonKind::normal, false);
  // Looked at before OK and Enter, so Cancel wins over them and drops a wish to move made in the
  // same frame.
  if (cancel.clicked)
    return {.kind = PickerAnswer::Kind::cancelled};
  // An Enter that a button has taken must not also confirm the name: otherwise Enter on "Up" would
  // answer the question as well.
  if (ok.clicked || double_clicked_file || (enter && !winui::enter_taken_by_button())) {
    // Enter on a picked folder goes into it, unless a folder is asked for
    // and its path was typed.
    if (!ok.clicked && !double_clicked_file && state.selected && state.listing && *state.listing &&
        !folder_question && (**state.listing)[*state.selected].folder) {
      answer.enter = (**state.listing)[*state.selected].name;
      return answer;
    }
    // Kept for comparison, since confirm may refuse the path and put a free name in its place.
    const std::string typed = state.name;
    if (auto path = file_picker::confirm(state))
      return {.kind = PickerAnswer::Kind::chosen, .path = std::move(*path)};
    // The free name offered shows in the box even while it is being edited.
    if (state.name != typed)
      winui::set_editor_text(name.id, state.name);
  }
  return answer;
}

// One frame for all pickers. It does nothing when the application's file dialogs are of another
// kind than the own ones.
void show_file_pickers(app::App& app, DialogWindows& windows, DialogStates& states) {
  auto own = std::dynamic_pointer_cast<OwnPickerDialogs>(app.file_dialogs);
  if (!own)
    return;
  for (OwnPickerDialogs::Question& question : own->take_questions()) {
    file_picker::PickerState& opened =
        states.open(file_picker::window_name(question.number),
                    file_picker::first_state(question.number, question.request));
    // The first state comes without entries, so the worker is started here; until it answers, the
    // window says that the folder is being read.
    file_picker::start_listing(app, opened);
  }
  for (const std::string& name : states.names()) {
    auto* state = states.find<file_picker::PickerState>(name);
    // The store holds the states of other dialogs too; names that don't lead to a picker's state
    // are passed over.
    if (!state)
      continue;
    // Before the body is drawn, so a listing that has arrived shows in this frame.
    file_picker::take_listing(*state);
    // Enter on a picked folder goes into it: the body reads Enter.
    const DialogWindowSpec spec{
        .name = name, .title = title_of(state->request), .size = k_picker_size, .escape = EscapeKey::close};
    const PickerAnswer answer = show_dialog_window(
        windows, spec, [&](float width, float x, float y) { return file_picker_ui(*state, width, x, y); });
    // At most one move per frame: each one throws away the listing and starts another, and the
    // entry's name in `enter` belongs to the folder shown when the body was drawn.
    if (answer.make_folder)
      file_picker::make_folder(app, *state);
    else if (answer.up)
      file_picker::up(app, *state);
    else if (answer.enter)
      file_picker::enter(app, *state, *answer.enter);
    if (answer.is_none())
      continue;
    // A cancelled or closed window answers with no path. The number is read from the state, so
    // this must come before the state is closed.
    own->answer(state->number,
                answer.kind == PickerAnswer::Kind::chosen ? std::optional(answer.path) : std::nullopt);
    states.close(name);
  }
}

} // namespace tov::dialogs
