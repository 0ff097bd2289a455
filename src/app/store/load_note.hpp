#pragma once
// What the user must be told about the list file after loading: a file that
// was set aside, items that were left out, or a file that is left alone and
// not saved over. Each mode shows it its own way (standard error in headless
// and console modes, a notice in the window, always the log).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/store/list_read.hpp"
#include "app/store/load.hpp"

namespace tov::store {

enum class ListTrouble : std::uint8_t {
  set_aside,      // the file did not read as a list and was moved to `aside`
  items_left_out, // some items did not read; the file was copied to `aside`
  left_alone,     // the file cannot be read, or could not be set aside
  cut_off,        // the text breaks off or is broken; its whole items (with
                  // what the backup adds) are kept and the file was copied to
                  // `aside`
  settings_reset, // some settings did not read: each is the backup's where
                  // it holds it, else its default; the file was copied to
                  // `aside`
  parts_reset,    // some members of the list (or entries of them) did not
                  // read: each is the backup's where it holds it, else its
                  // default; the file was copied to `aside`
  missing,        // the file is gone while backups are there: the list is
                  // the backups'
  backup_damaged, // the backup `list_path` did not read whole: what reads in
                  // it is used, the rest is the older `backup_used`'s where
                  // it holds it; the backup was copied to `aside`
};

// Where a part of the list the run starts with came from.
enum class TakenFrom : std::uint8_t {
  file,     // the damaged file itself
  backup,   // `backup_used`
  defaults, // nowhere: the built-in values
  // Cut short: the entries that read whole are the file's, the others the
  // backup's, or lost (a setting at its default, a queue left out).
  file_and_backup,
  file_and_defaults,
  // Cut short: the entries that read whole are the file's, others the
  // backup's, and those the backup does not hold at their defaults.
  file_backup_and_defaults,
};

struct LoadNote {
  ListTrouble trouble = ListTrouble::set_aside;
  std::filesystem::path list_path;
  std::optional<std::filesystem::path> aside;
  std::size_t items_left_out = 0;
  std::size_t items_kept = 0;                // cut_off: the items of the file that read whole
  std::size_t items_from_backup = 0;         // cut_off, items_left_out: the items only the backup held
  bool items_whole = false;                  // cut_off: the damage cost no item
  TakenFrom settings_from = TakenFrom::file; // cut_off
  TakenFrom queues_from = TakenFrom::file;   // cut_off
  // cut_off: settings or queues damaged amid their entries, not cut short.
  bool settings_broken_inside = false;
  bool queues_broken_inside = false;
  std::vector<settings::UnreadSetting> unread_settings; // settings_reset
  std::vector<std::string> settings_from_backup;        // settings_reset: the keys the backup gave
  std::vector<UnreadMember> unread_members;             // parts_reset
  std::vector<std::string> members_from_backup;         // parts_reset: the keys the backup gave
  std::string reason;                                   // English: the reader's or the system's words
  // The backup the run starts from (or, cut_off, that filled in what the
  // damage cost); none: the file's own good items or an empty list.
  std::optional<std::filesystem::path> backup_used;
};

enum class Language : std::uint8_t {
  english,    // the log and standard error
  translated, // the window's notice
};

// One sentence or two, naming the files by their full paths.
std::string note_text(const LoadNote& note, Language language);

// The loaded list and what the user must be told of its file.
struct NotedList {
  DownloadList list;
  // What happened to a damaged or unusable list file; empty when nothing did.
  std::vector<LoadNote> notes;
};

// load_list_file with its notes (each is in the log already).
NotedList load_list_noting();
NotedList load_list_noting(const std::optional<std::filesystem::path>& list_path, std::int64_t unix_now,
                           LoadFiles files = LoadFiles::repair);

} // namespace tov::store
