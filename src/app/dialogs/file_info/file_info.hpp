#pragma once
// "Download File Info": a typed address looked at before it enters the list.
// It proposes a category, a folder and a name, asks the server about the
// file in the background (the window shows what it has and follows the
// answer) and ends with Start Download, Download Later or Cancel. With the
// setting `start_immediately` the download is added and started as soon as
// the server answered; Cancel (or Escape) then takes it out of the list again
// with its part and state files. Two looks of the same body: the classic one
// and the design system's.
//
// Threads: the UI thread; the probe runs on the engine's runtime and answers
// through a result slot. The window changes the application only through
// its answers.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include <memory>

#include "app/core/actions/probe.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/file_info/folder_check.hpp"
#include "app/dialogs/routine/frame/host_view.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/model/category.hpp"
#include "app/model/parts.hpp"
#include "base/url.hpp"

namespace tov::ipc {
struct Envelope;
}

namespace tov::dialogs {

inline constexpr std::string_view k_file_info_name = "file-info";
inline constexpr std::string_view k_file_info_title = "Download File Info";
inline const ImVec2 k_file_info_size{570, 234};
inline const ImVec2 k_file_info_design_size{620, 442};
// The folder picker's answers come under this id.
inline constexpr std::string_view k_file_info_picker = "file-info-folder";

// What is known of the file (core/actions/probe.hpp asks the server).
using ProbeFacts = app::ProbeFacts;

// The window's answer: Start Download, Download Later, keep it, Cancel.
struct FileInfoAnswer {
  enum class Kind : std::uint8_t { start = 0, later = 1, keep = 2, cancel = 4 };
  Kind kind = Kind::keep;
  // With `keep`: "+" asks for a new category, "..." for a folder.
  bool add_category = false;
  bool pick_folder = false;
  bool is_none() const { return kind == Kind::keep; }
  static FileInfoAnswer closed(const FileInfoAnswer&) { return {Kind::cancel}; }
};

// An address for the window, with the request that brought it (a browser's
// referrer, cookies, name, folder...); none for a typed one.
struct PendingAdd {
  url::Url address;
  std::shared_ptr<const ipc::Envelope> request{};
};

struct FileInfoState {
  url::Url address;
  std::shared_ptr<const ipc::Envelope> request{};
  std::string address_text{};
  std::string save_as{};
  std::string description{};
  model::Category category{};
  std::vector<std::string> folder_history{};
  ProbeFacts facts{};
  std::optional<app::ResultSlot<ProbeFacts>> probe{};
  // The debrid service that would unlock the address ("Real-Debrid (ann)"),
  // and whether the download goes directly instead.
  std::optional<std::string> service_label{};
  bool direct = true;
  // Whether Save As names a folder, and whether its folder is there.
  FolderCheck folder_check{};
  FolderCheck parent_check{};
  // The download the automatic start added (app::StartedAtOnce brings it),
  // and the Save As and the way (direct or not) it used.
  std::optional<std::uint64_t> started{};
  std::string started_save_as{};
  bool started_direct = true;
  // A Save As the automatic start found held by another download or file:
  // nothing starts early until Save As changes.
  std::string held_save_as{};
  bool remember_folder = true;
  // A window opened to be looked at (the show name "file-info"): only the
  // user's own Start adds it, and it is not kept at exit.
  bool sample = false;
  bool address_invalid = false;
  bool focus_given = false;
  bool folder_pinned = false;
  bool history_open = false;
  // The user is typing a Save As: from the first edit until the box loses
  // the keyboard, what it holds is half a path.
  bool save_as_typing = false;
  // The "Create folder" question while it is open, and the answer that
  // waits for it.
  std::optional<CreateFolderPrompt> missing_folder{};
  FileInfoAnswer::Kind pending = FileInfoAnswer::Kind::start;
  // "+" asked for the category editor, which opens after this frame's
  // answers; the category it added, chosen at the next frame.
  bool category_asked = false;
  std::optional<model::Category> added_category{};
  // Addresses that came while the window was open, in order.
  std::deque<PendingAdd> waiting{};
};

// A first state for `add`: the name the request gives or the address
// suggests, the request's category and folder or the name's category and
// that category's folder. Without a given name the server is asked.
FileInfoState file_info_state(const app::App& app, PendingAdd add);
// Each frame: the service that would unlock the address follows the
// settings (an account added or removed while the window is open). Going
// directly, the line just changes; through a service, the server is asked
// again the new way.
void follow_service(const app::App& app, FileInfoState& state);
// Opens the window for `add`, or queues it behind an open one.
void open_file_info(const app::App& app, DialogStates& states, PendingAdd add);

// Opens the window for a sample file the browser would have named, so the
// server is not asked; nothing when a window is open.
void open_sample_file_info(const app::App& app, DialogStates& states);

// The download the open window's automatic start added: the window holds
// it from now on. Nothing when the window is not open.
void hold_started(DialogStates& states, std::uint64_t id);
// Whether the open window holds the download it started at once.
bool holds_started(DialogStates& states, std::uint64_t id);

// At exit: the address of an open window that was not started yet and every
// address waiting behind it become downloads of the list, not started, so
// nothing a browser handed over is lost.
void keep_unanswered_adds(app::App& app, DialogStates& states);

// The bodies, their box's top-left corner at (x, y).
FileInfoAnswer file_info_ui(FileInfoState& state, const app::App& app, float x, float y);
FileInfoAnswer file_info_design_ui(FileInfoState& state, const app::App& app, float x, float y);

// Each frame while open: the probe's answer, the window, and what the user
// chose (and the automatic start) as answers that core/actions/new_download
// carries out.
void show_file_info(HostView host, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
