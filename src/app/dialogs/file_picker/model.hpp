#pragma once
// The rules of the program's own picker window, on plain values: the
// folder it shows, its entries (listed on a worker, so that a slow disk
// never holds a frame), moving up and into folders, and the path OK gives
// for each kind of question.
//
// Threads: the UI thread; a listing is made on a worker and read through
// its slot.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app/result_slot.hpp"
#include "platform/file_dialog.hpp"

namespace tov::app {
struct App;
} // namespace tov::app

namespace tov::dialogs::file_picker {

struct Entry {
  std::string name;
  bool folder = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};
// Folders first, then files, each by name; a folder question lists
// folders only. The error's sentence when the folder cannot be read.
using Listing = std::expected<std::vector<Entry>, std::string>;

// The entries of `folder`, read now (the worker's body).
Listing list_folder(const std::filesystem::path& folder, platform::DialogKind kind);

struct PickerState {
  std::uint64_t number = 0;
  platform::DialogRequest request{};
  std::filesystem::path folder{};
  // The name typed or picked: a file's name; for a folder question the
  // folder's own path.
  std::string name{};
  std::optional<std::size_t> selected{};
  std::optional<app::ResultSlot<Listing>> listing_slot{};
  std::optional<Listing> listing{};
  std::optional<std::string> error{};
  bool focus_given = false;
  // The name box's editor, as the window last drew it: a name picked while
  // the box is being edited is shown there too.
  std::uint32_t name_editor = 0;
  // The name was changed by a move to another folder: the box shows it anew.
  bool name_moved = false;
};

std::string window_name(std::uint64_t number);

// Starts in the question's folder (else the home folder), with its name.
PickerState first_state(std::uint64_t number, platform::DialogRequest request);

// Lists the state's folder on a worker; the entries arrive in its slot.
void start_listing(app::App& app, PickerState& state);
// Takes the listing once it came.
void take_listing(PickerState& state);

// Into a folder of the listing, or up to the parent folder.
void enter(app::App& app, PickerState& state, const std::string& folder_name);
void up(app::App& app, PickerState& state);
// A click or the arrows picked an entry: a file's name goes to the name.
void pick(PickerState& state, std::size_t index);

// "New folder" (folder and save questions): makes the folder the name box
// names when nothing is there yet (a folder question's typed folder, the
// missing folder of a save question's typed name), else a free "New
// folder" in the folder shown, and goes into it. A folder question's name
// is then the new folder, so that OK takes it. The error's sentence, in
// the state, when it cannot be made.
void make_folder(app::App& app, PickerState& state);

// OK's path: the folder question's typed folder; the file in the folder
// for the others. An error's sentence when it cannot be the answer (an
// open question's file must exist; a folder must be a folder).
// A save question's name that is taken is refused too: nothing the user
// did not choose to lose is replaced.
std::expected<std::filesystem::path, std::string> chosen(const PickerState& state);

// OK, Enter or a double click: the path `chosen` gives, or none with the
// state's error set. A save question's taken name is replaced in the state
// by the first free one beside it ("name (1).ext"), which the error names,
// so that the next OK takes that one.
std::optional<std::filesystem::path> confirm(PickerState& state);

} // namespace tov::dialogs::file_picker
