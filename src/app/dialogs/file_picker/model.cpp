/*
 * Keeps the state behind a picker window: the folder shown, its listing, the pick and the name
 * box's text. A folder is read on a worker that leaves its result in a slot, which take_listing
 * empties on a later frame. Moves go through moved_to, which drops what belonged to the old folder
 * before the new one is read. The checks on a typed name, and the making of folders, run at once
 * in the caller's thread.
 */
#include "app/dialogs/file_picker/model.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "app/core/app/app.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::file_picker {
namespace {

namespace fs = std::filesystem;

// An empty HOME counts as unset; both give the root.
fs::path home_folder() {
  const char* home = std::getenv("HOME");
  return home && *home ? fs::path(home) : fs::path("/");
}

// The pick is an index into the old listing, so it must go before a new one comes. When a folder
// is asked for, the name follows the move, so OK then answers with the folder shown; for files the
// typed name stays.
void moved_to(app::App& app, PickerState& state, fs::path folder) {
  state.folder = std::move(folder);
  state.selected.reset();
  state.error.reset();
  if (state.request.kind == platform::DialogKind::folder) {
    state.name = state.folder.string();
    state.name_moved = true;
  }
  start_listing(app, state);
}

// Something is there (a file, a folder, a link even to nothing), or what
// is there cannot be told: either way no new file goes there.
bool taken(const fs::path& path) {
  // symlink_status looks at the link itself, so a dangling one counts as taken. A failure such as
  // a denied permission gives another type than not_found and counts as taken too.
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// The name box's text as a path: an absolute one, or one inside the folder
// shown; none when the box is empty.
std::optional<fs::path> typed_path(const PickerState& state) {
  const std::string_view typed = text::trim(state.name);
  if (typed.empty())
    return std::nullopt;
  // With /home/a shown, "b/c.txt" becomes /home/a/b/c.txt, while "/tmp/c.txt" stays as typed.
  return fs::path(typed).is_absolute() ? fs::path(typed) : state.folder / fs::path(typed);
}

} // namespace

// Runs on a worker, so it takes only values and touches no picker state. A folder that can't be
// opened returns the system's message in place of entries.
Listing list_folder(const fs::path& folder, platform::DialogKind kind) {
  std::error_code error;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error)
    return std::unexpected(error.message());
  std::vector<Entry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error)
      return std::unexpected(error.message());
    std::error_code kind_error;
    // Follows links, so a link to a folder is listed as one. An entry whose kind can't be told
    // counts as a file, and is left out when a folder is asked for.
    const bool is_folder = it->is_directory(kind_error);
    if (!is_folder && kind == platform::DialogKind::folder)
      continue;
    entries.push_back({it->path().filename().string(), is_folder});
  }
  std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
    // Folders first, then by name, comparing bytes: "Zoo" comes before "apple".
    return a.folder != b.folder ? a.folder : a.name < b.name;
  });
  return entries;
}

std::string window_name(std::uint64_t number) {
  return fmt::format("picker-{}", number);
}

PickerState first_state(std::uint64_t number, platform::DialogRequest request) {
  PickerState state{.number = number, .request = std::move(request)};
  state.folder = state.request.start_folder.value_or(home_folder());
  if (state.request.kind == platform::DialogKind::folder)
    state.name = state.folder.string();
  else
    state.name = state.request.file_name.value_or("");
  return state;
}

// Each listing gets a slot of its own. A worker still reading the folder left before stores into
// the old slot, so its late answer can't show up under the new folder.
void start_listing(app::App& app, PickerState& state) {
  app::ResultSlot<Listing> slot;
  state.listing_slot = slot;
  state.listing.reset();
  auto started = app.workers.start([slot, folder = state.folder, kind = state.request.kind, wake = app.wake] {
    slot.store(list_folder(folder, kind));
    if (wake)
      wake();
  });
  // Without a worker nothing would fill the slot, so the failure itself becomes the listing and
  // the window doesn't wait for good.
  if (!started)
    state.listing = std::unexpected(started.error().message());
}

void take_listing(PickerState& state) {
  if (state.listing_slot && !state.listing)
    if (auto listing = state.listing_slot->take())
      state.listing = std::move(*listing);
}

void enter(app::App& app, PickerState& state, const std::string& folder_name) {
  moved_to(app, state, state.folder / folder_name);
}

void up(app::App& app, PickerState& state) {
  // The root is its own parent, so "Up" stops there without reading it again.
  if (state.folder.has_parent_path() && state.folder.parent_path() != state.folder)
    moved_to(app, state, state.folder.parent_path());
}

void pick(PickerState& state, std::size_t index) {
  // Without a good listing, or past its end, the old pick stays; `selected` therefore points at an
  // entry that exists.
  if (!state.listing || !*state.listing || index >= (*state.listing)->size())
    return;
  state.selected = index;
  const Entry& entry = (**state.listing)[index];
  // A folder question takes the full path. Otherwise only a file fills the name, so picking a
  // folder on the way doesn't wipe a name typed for saving.
  if (state.request.kind == platform::DialogKind::folder)
    state.name = (state.folder / entry.name).string();
  else if (!entry.folder)
    state.name = entry.name;
}

// Makes the folder the typed text asks for, if it's missing, or else a new one with a free name
// inside the folder shown; then moves there.
void make_folder(app::App& app, PickerState& state) {
  const platform::DialogKind kind = state.request.kind;
  if (kind == platform::DialogKind::open_file)
    return;
  fs::path wanted;
  std::string file_name;
  if (const auto typed = typed_path(state)) {
    if (kind == platform::DialogKind::folder && !taken(*typed)) {
      wanted = *typed;
    } else if (kind == platform::DialogKind::save_file && !taken(typed->parent_path())) {
      wanted = typed->parent_path();
      // With /home/a shown, "new/report.pdf" makes /home/a/new, and the name is cut to
      // "report.pdf" once the picker has moved there.
      file_name = typed->filename().string();
    }
  }
  // Runs only when the typed text gave no folder: "New folder", then "New folder (2)", "New folder
  // (3)" and so on.
  for (int n = 1; wanted.empty() && n < 10000; ++n) {
    const std::string name =
        n == 1 ? std::string(i18n::tr("New folder")) : fmt::format("{} ({})", i18n::tr("New folder"), n);
    if (!taken(state.folder / name))
      wanted = state.folder / name;
  }
  std::error_code error;
  // Parents that are missing are made too. The comma reads the error after the call; the return
  // value won't do, as it's also false for a folder that is already there.
  if (wanted.empty() || (fs::create_directories(wanted, error), error)) {
    state.error = i18n::format_named(i18n::tr("The folder could not be made: {error}"),
                                     {{"error", error ? error.message() : std::string("-")}});
    return;
  }
  moved_to(app, state, wanted.lexically_normal());
  if (!file_name.empty()) {
    state.name = std::move(file_name);
    state.name_moved = true;
  }
}

// Checks without changing the state, and returns either the path or the message to show. The error
// code makes a failed look at the disk count as "not there" instead of throwing.
std::expected<fs::path, std::string> chosen(const PickerState& state) {
  const auto typed = typed_path(state);
  if (!typed)
    return std::unexpected(std::string(i18n::tr("Type a name, or pick one from the list")));
  const fs::path& path = *typed;
  std::error_code error;
  switch (state.request.kind) {
  case platform::DialogKind::folder:
    if (!fs::is_directory(path, error))
      return std::unexpected(std::string(i18n::tr("No such folder: New folder makes it")));
    break;
  case platform::DialogKind::open_file:
    if (!fs::is_regular_file(path, error))
      return std::unexpected(std::string(i18n::tr("There is no file by that name")));
    break;
  case platform::DialogKind::save_file:
    if (!fs::is_directory(path.parent_path(), error))
      return std::unexpected(std::string(i18n::tr("No such folder: New folder makes it")));
    if (taken(path))
      return std::unexpected(std::string(i18n::tr("A file by that name exists")));
    break;
  }
  // Tidied as text only: /a/b/../c becomes /a/c without a look at the disk.
  return path.lexically_normal();
}

// Accepts the path or leaves a message in the state. A name held by another file is never taken
// over: the next free one goes into the box, and the user must confirm again.
std::optional<fs::path> confirm(PickerState& state) {
  auto path = chosen(state);
  if (path) {
    state.error.reset();
    return std::move(*path);
  }
  state.error = std::move(path.error());
  if (state.request.kind != platform::DialogKind::save_file)
    return std::nullopt;
  const std::string_view typed = text::trim(state.name);
  const fs::path wanted = fs::path(typed).is_absolute() ? fs::path(typed) : state.folder / fs::path(typed);
  std::error_code error;
  // A free name helps only where the folder is there; otherwise the message from `chosen` stays.
  if (typed.empty() || !fs::is_directory(wanted.parent_path(), error))
    return std::nullopt;
  // Only the last extension is split off: "a.tar.gz" is offered as "a.tar (1).gz".
  const std::string stem = wanted.stem().string();
  const std::string extension = wanted.extension().string();
  for (int n = 1; n < 10000; ++n) {
    const fs::path free = wanted.parent_path() / fmt::format("{} ({}){}", stem, n, extension);
    if (taken(free))
      continue;
    // The offer keeps the form the user typed: with /home/a shown, "b/c.txt" becomes "b/c
    // (1).txt", and an absolute path stays absolute.
    const fs::path offered = fs::path(typed).is_absolute() ? free : free.lexically_relative(state.folder);
    state.name = offered.string();
    state.error = i18n::format_named(i18n::tr("A file by that name exists: OK saves it as {name}"),
                                     {{"name", offered.filename().string()}});
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace tov::dialogs::file_picker
