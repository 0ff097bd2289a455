/*
 * Asks for the password of the job waiting in the extraction queue and hands the reply back to
 * that queue. Each frame, show_archive_password looks for a waiting job, has the dialog routine
 * draw the body, and acts only once there is an answer. The half-typed text, the focus flag and
 * the wrong-password flag live in the queue's prompt, so they last from one frame to the next.
 */
#include "app/dialogs/archive/archive_password.hpp"

#include <algorithm>
#include <utility>

#include <imgui.h>

#include "app/core/extract/extract_queue.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {

using winui::on_screen;

void wipe(std::string& secret) {
  // Through a volatile pointer, so the stores are not left out as dead.
  volatile char* bytes = secret.data();
  // The size is read before clear() sets it to zero; clearing first would leave this loop nothing
  // to overwrite.
  for (std::size_t i = 0; i < secret.size(); ++i)
    bytes[i] = 0;
  secret.clear();
}

std::string archive_name(const std::filesystem::path& archive) {
  return utf8::sanitized(archive.filename().string());
}

ArchivePasswordAnswer archive_password_ui(float width, app::ArchivePasswordPrompt& prompt,
                                          std::string_view name, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  // The isolate keeps a name in another writing direction from reordering the words of the
  // sentence around it.
  const std::string shown = i18n::isolate_bidi(i18n::first_strong_isolate, name);
  const std::string line =
      i18n::format_named(i18n::tr(prompt.wrong ? "Wrong password for {name}. Type it again:"
                                               : "{name} is protected by a password:"),
                         {{"name", shown}});
  (void)winui::label_fit_tip(painter, x + 11, y + 21, line,
                             winui::colour(prompt.wrong ? theme::Role::error : theme::Role::text), x + 369,
                             "archive-password-line");
  const winui::EditResponse field =
      winui::text_field(on_screen({x + 11, y + 31, x + 369, y + 54}), prompt.text, true, true);
  // Focus is given once per prompt; giving it each frame would pull it back from the buttons.
  if (!prompt.prepared) {
    winui::focus_editor(field.id);
    prompt.prepared = true;
  }
  // Read after the field has run, so the first character typed enables Extract in the same frame.
  const bool typed = !prompt.text.empty();
  const winui::ButtonEntry entries[] = {{"Extract", 73}, {"Cancel", 73}};
  const winui::ButtonPlaces places = winui::buttons_right(369, 8, entries, 160);
  const auto at = [&](std::size_t i) {
    return on_screen({x + places[i].first, y + 80, x + places[i].first + places[i].second, y + 101});
  };
  const winui::Response extract = winui::button(
      at(0), "Extract", typed ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, typed);
  const winui::Response cancel = winui::button(at(1), "Cancel", winui::ButtonKind::normal, false);
  // Escape is Cancel's, not the window's close.
  if (cancel.clicked || winui::escape_pressed())
    return {.kind = ArchivePasswordAnswer::Kind::cancel};
  // Cancel was tested above, so it wins when both come in one frame. An empty text never leaves
  // here as a password.
  if (typed && extract.clicked)
    return {.kind = ArchivePasswordAnswer::Kind::password, .password = std::exchange(prompt.text, {})};
  return {};
}

void show_archive_password(app::App& app, DialogWindows& windows) {
  auto& queue = app.extraction_queue;
  if (!queue.password_job)
    return;
  const std::string name = archive_name(queue.password_job->archive);
  const DialogWindowSpec spec{.name = k_archive_password_name,
                              .title = "Archive password",
                              .size = {380, 112},
                              .by_itself = !queue.password_prompt.asked,
                              .enter = EnterKey::default_button};
  ArchivePasswordAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return archive_password_ui(width, queue.password_prompt, name, x, y);
  });
  if (answer.is_none())
    return;
  // After Cancel or a close the typed text is still in the prompt and is overwritten here; after
  // Extract it has already moved into the answer.
  wipe(queue.password_prompt.text);
  // Cancel and the window's close both take the other branch, where an empty optional tells the
  // queue that no password came.
  if (answer.kind == ArchivePasswordAnswer::Kind::password) {
    log::logger("tolvane::extractq")->info("extract: a password was given for {}", name);
    extractq::password_answer(app, std::move(answer.password));
  } else {
    log::logger("tolvane::extractq")->info("extract: no password given for {}: not extracted", name);
    extractq::password_answer(app, std::nullopt);
  }
  wipe(answer.password);
}

} // namespace tov::dialogs
