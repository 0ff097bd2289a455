/*
 * Passes commands on to the pickers, the move code and the link grabber, converting arguments
 * where their forms differ.
 */
#include "app/core/commands_b.hpp"

#include "app/core/address_list.hpp"
#include "app/core/move_rename.hpp"
#include "app/core/pickers.hpp"

namespace tov::app {

bool take_move_results(App& app) {
  // Answers are taken before the poll, so the result reflects the state after both.
  take_move_answers(app);
  return poll_moves(app);
}
void start_export(App& app, bool ef2) {
  start_export_picker(app, ef2);
}
void start_import(App& app, bool ef2) {
  start_import_picker(app, ef2);
}
void open_link_grabber(App& app) {
  // Three arguments select another overload, so this doesn't call itself.
  open_link_grabber(app, {}, {});
}
void start_file_picker(App& app, const PickerRequest& request) {
  platform::DialogRequest dialog;
  dialog.kind = platform::DialogKind::open_file;
  dialog.title = std::string(request.title);
  // The request holds views; the dialog gets its own copies of the text.
  for (const PickerFilter& filter : request.filters)
    dialog.filters.push_back(
        {std::string(filter.name), {filter.extensions.begin(), filter.extensions.end()}});
  start_picker(app, std::string(request.id), std::move(dialog));
}

} // namespace tov::app
