#pragma once
// The commands whose work runs on worker threads and file pickers built
// beside the application core: moves and renames, export and import of
// address lists, the link grabber, file pickers. The command dispatcher and
// the finished-work pass call these; their bodies connect to those workers.
//
// Threads: the application object's owner; each returns at once.

#include <cstdint>
#include <span>
#include <string_view>

namespace tov::app {

struct App;

// A file picker's request: its id, title, filters as (name, extensions).
struct PickerFilter {
  std::string_view name;
  std::span<const std::string_view> extensions;
};
struct PickerRequest {
  std::string_view id;
  std::string_view title;
  std::span<const PickerFilter> filters;
};

// Applies the answered pickers and finished moves; true while moves are
// still pending. (Moving and renaming themselves: move_rename.hpp.)
bool take_move_results(App& app);
void start_export(App& app, bool ef2);
void start_import(App& app, bool ef2);
// The link grabber with no addresses and no page text.
void open_link_grabber(App& app);
void start_file_picker(App& app, const PickerRequest& request);

} // namespace tov::app
