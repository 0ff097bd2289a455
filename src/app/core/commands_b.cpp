#include "app/core/commands_b.hpp"

#include "base/log.hpp"

namespace tov::app {
namespace {

void waits(std::string_view what) {
  log::logger("tolvane::app")->info("{}: waits for its worker", what);
}

} // namespace

bool take_move_results(App&) {
  return false;
}
void move_or_rename(App&, std::span<const std::uint64_t>) {
  waits("move or rename");
}
void move_rename_dialog(App&, std::uint64_t) {
  waits("move/rename window");
}
void start_export(App&, bool) {
  waits("export");
}
void start_import(App&, bool) {
  waits("import");
}
void open_link_grabber(App&) {
  waits("link grabber");
}
void start_file_picker(App&, const PickerRequest& request) {
  waits(request.id);
}

} // namespace tov::app
