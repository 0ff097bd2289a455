#include "app/store/load.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/model/ids.hpp"
#include "app/settings/entries_keeping.hpp"
#include "app/settings/entry_identity.hpp"
#include "app/store/file_bytes.hpp"
#include "app/store/folder_listing.hpp"
#include "app/store/known_lists.hpp"
#include "app/store/list_read.hpp"
#include "app/store/list_room.hpp"
#include "app/store/list_salvage.hpp"
#include "app/store/load_note.hpp"
#include "base/entry_present.hpp"
#include "base/log.hpp"
#include "base/url.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "ipc/browsers.hpp"
#include "platform/small_file.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

auto logger() {
  return log::logger("tolvane::store");
}

// A download's side file, `dest` with a suffix, asked about as text: the
// path objects are made only for the few that are there.
class SideName {
public:
  explicit SideName(std::string_view suffix) : suffix_(suffix) {}
  std::string_view of(const fs::path& dest) {
    text_.assign(dest.native()).append(suffix_);
    return text_;
  }

private:
  std::string suffix_;
  std::string text_; // keeps its room from one download to the next
};

// The side files a load looks for beside each download.
struct SideNames {
  SideName legacy{".pellmark.json"};
  SideName state{state::k_state_suffix};
};

void move_legacy_sidecars(const model::Item& item, FolderListing& listing, SideNames& names) {
  // Nearly always the end of it: the names are made only when needed.
  if (!listing.present(names.legacy.of(item.dest)))
    return;
  const fs::path legacy_state = fs::path(item.dest) += ".pellmark.json";
  const fs::path legacy_data = fs::path(item.dest) += ".pellmark.part";
  const fs::path state_file = state::state_path(item.dest);
  const fs::path part_file = naming::part_path(item.dest);
  if (entry_present(state_file) || entry_present(part_file))
    return;
  listing.forget(legacy_state.parent_path());
  listing.forget(part_file.parent_path());
  std::error_code ec;
  if (entry_present(legacy_data)) {
    fs::rename(legacy_data, part_file, ec);
    if (ec)
      return; // the state file must not claim data that did not move
  }
  fs::rename(legacy_state, state_file, ec);
}

void progress_from_state(model::Item& item, FolderListing& listing, SideNames& names) {
  if (!listing.present(names.state.of(item.dest)))
    return;
  const fs::path state_file = state::state_path(item.dest);
  auto state = state::read_resume_state(state_file);
  if (!state)
    return;
  auto address = url::Url::parse(item.url);
  if (!address || !state::same_address(*address, state->url))
    return;
  std::uint64_t done = 0;
  for (const auto& segment : state->segments)
    done += segment.cursor >= segment.start ? segment.cursor - segment.start : 0;
  item.downloaded = done;
  item.size = state->size;
}

std::string read_failure_text(int code) {
  switch (code) {
  case EISDIR:
    return "it is a folder";
  case EINVAL:
    return "it is not a regular file";
  case EFBIG:
    return fmt::format("it is larger than {}", list_size_limit_text());
  default:
    return std::generic_category().message(code);
  }
}

// A backup as the start uses it: what it holds, with what did not read in
// it taken from the older backups; what its file (or an older one, for what
// it took) gives (the rest of `list` is the reader's defaults, not the
// backup's); and its path.
struct Backup {
  ListFile list;
  GivenKeys given;
  fs::path path;
};

// The whole items of a list file whose text is broken; none when there are
// none or it cannot be read again.
std::optional<SalvagedList> salvage_file(const fs::path& list_path) {
  auto bytes = read_list_bytes(list_path);
  if (!bytes)
    return std::nullopt;
  auto salvaged = salvage_list(*bytes);
  if (salvaged)
    logger()->warn("{} breaks at byte {}: {} downloads in it read whole", list_path.string(),
                   salvaged->damage_at, salvaged->read.file.items.size());
  return salvaged;
}

// The downloads the damage cost, taken from the backup into `items` (the
// file's, each in its newer state): the one whose id still reads at each
// place it was lost, and where none does, the backup's downloads that stood
// between the file's neighbours of that place. A download of the backup that
// stands between two the file holds side by side was removed since, and
// stays removed. Each goes where the file lost it; the count taken.
std::size_t fill_gaps(std::vector<model::Item>& items, const std::vector<ItemGap>& gaps,
                      std::vector<model::Item>& older) {
  if (gaps.empty())
    return 0;
  std::unordered_map<std::uint64_t, std::size_t> in_file;
  for (std::size_t i = 0; i < items.size(); ++i)
    in_file.emplace(items[i].id, i);
  const auto file_place = [&](const model::Item& item) -> std::optional<std::size_t> {
    const auto found = in_file.find(item.id);
    if (found == in_file.end() || items[found->second].url != item.url)
      return std::nullopt;
    return found->second;
  };
  std::unordered_map<std::uint64_t, std::size_t> wanted;   // id -> the place it was lost
  std::unordered_map<std::string, std::size_t> wanted_url; // of those whose id does not read
  for (const auto& gap : gaps)
    if (gap.id)
      wanted.emplace(*gap.id, gap.before);
    else if (gap.url)
      wanted_url.emplace(*gap.url, gap.before);
  const std::size_t n = older.size();
  std::vector<std::optional<std::size_t>> place(n);
  for (std::size_t j = 0; j < n; ++j)
    place[j] = file_place(older[j]);
  std::vector<std::ptrdiff_t> before(n), after(n); // the file's places of the neighbours it holds
  std::ptrdiff_t last = -1;
  for (std::size_t j = 0; j < n; ++j) {
    before[j] = last;
    if (place[j])
      last = static_cast<std::ptrdiff_t>(*place[j]);
  }
  last = static_cast<std::ptrdiff_t>(items.size());
  for (std::size_t j = n; j-- > 0;) {
    after[j] = last;
    if (place[j])
      last = static_cast<std::ptrdiff_t>(*place[j]);
  }
  std::vector<std::pair<std::size_t, model::Item>> taken; // the place each goes before
  for (std::size_t j = 0; j < n; ++j) {
    if (place[j] || in_file.contains(older[j].id))
      continue;
    if (const auto found = wanted.find(older[j].id); found != wanted.end()) {
      taken.emplace_back(found->second, std::move(older[j]));
      continue;
    }
    if (const auto found = wanted_url.find(older[j].url); found != wanted_url.end()) {
      taken.emplace_back(found->second, std::move(older[j]));
      wanted_url.erase(found);
      continue;
    }
    const std::ptrdiff_t low = std::min(before[j], after[j]);
    const std::ptrdiff_t high = std::max(before[j], after[j]);
    const auto between = std::ranges::find_if(gaps, [&](const ItemGap& gap) {
      const auto at = static_cast<std::ptrdiff_t>(gap.before);
      return !gap.id && !gap.url && at > low && at <= high;
    });
    if (between != gaps.end())
      taken.emplace_back(static_cast<std::size_t>(before[j] + 1), std::move(older[j]));
  }
  if (taken.empty())
    return 0;
  std::stable_sort(taken.begin(), taken.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<model::Item> out;
  out.reserve(items.size() + taken.size());
  auto next = taken.begin();
  for (std::size_t i = 0; i <= items.size(); ++i) {
    for (; next != taken.end() && next->first <= i; ++next)
      out.push_back(std::move(next->second));
    if (i < items.size())
      out.push_back(std::move(items[i]));
  }
  const std::size_t count = taken.size();
  items = std::move(out);
  return count;
}

constexpr std::size_t k_builtin_queues = 2;

// A queue that did not read, taken from the backup's queues into the file's
// at its place: the one of its name where that still reads, or at the
// place of a built-in queue, the backup's there. Any other whose name
// does not read is not guessed at (the backup's queue there may be one
// deleted since), except past the last queue of a file cut short: there
// the backup's queues after the file's last one are taken, as the file no
// longer says what stood there. `place` counts the queues before it; the
// count taken.
std::size_t fill_queue(std::vector<model::Queue>& queues, std::size_t place,
                       const std::optional<std::string>& name, const std::vector<model::Queue>& older,
                       bool cut_here = false) {
  const auto held = [&](const std::string& queue_name) {
    return std::ranges::any_of(queues, [&](const model::Queue& q) { return q.name == queue_name; });
  };
  const std::size_t at = std::min(place, queues.size());
  const bool at_end = at == queues.size();
  std::size_t taken = 0;
  const auto found = name
                         ? std::ranges::find_if(older, [&](const model::Queue& q) { return q.name == *name; })
                         : older.end();
  if (found != older.end()) {
    if (!held(found->name)) {
      queues.insert(queues.begin() + static_cast<std::ptrdiff_t>(at), *found);
      taken = 1;
    }
  } else if (at < k_builtin_queues && at < older.size() && !held(older[at].name)) {
    // The built-in queues, first in every list, are never deleted: one lost
    // at their place is the backup's there.
    queues.insert(queues.begin() + static_cast<std::ptrdiff_t>(at), older[at]);
    taken = 1;
  }
  if (!cut_here || !at_end)
    return taken;
  // The backup's queues after the file's last one it holds.
  std::size_t from = 0;
  for (std::size_t j = 0; j < older.size(); ++j)
    if (held(older[j].name))
      from = j + 1;
  std::vector<model::Queue> after;
  for (std::size_t j = from; j < older.size(); ++j)
    if (!held(older[j].name))
      after.push_back(older[j]);
  queues.insert(queues.end(), after.begin(), after.end());
  return taken + after.size();
}

// The entries of list settings that did not read, taken from the backup
// where its file gives the setting and holds the entry by its identity; the
// keys of the settings whose lost entries it gave every one of.
std::vector<std::string> fill_entries(settings::Settings& out, const std::vector<settings::LostEntry>& lost,
                                      const Backup& backup) {
  std::vector<std::string> keys;
  for (const auto& entry : lost)
    if (std::ranges::find(keys, entry.key) == keys.end())
      keys.push_back(entry.key);
  std::vector<std::string> taken;
  for (const auto& key : keys) {
    if (!backup.given.setting(key))
      continue;
    const auto count = static_cast<std::size_t>(std::ranges::count(lost, key, &settings::LostEntry::key));
    if (settings::take_entries(out, backup.list.settings, key, lost) == count)
      taken.push_back(key);
  }
  return taken;
}

// The members of a file that did not read, taken from the backup where its
// file holds them; the keys taken. Where it does not, the member keeps its
// default.
std::vector<std::string> fill_members(ListFile& out, const std::vector<UnreadMember>& unread,
                                      Backup& backup) {
  ListFile& older = backup.list;
  std::vector<std::string> taken;
  std::size_t queues_added = 0; // the places of later lost queues move by these
  auto take = [&](std::string_view key) {
    if (std::ranges::find(taken, key) == taken.end())
      taken.emplace_back(key);
  };
  for (const UnreadMember& member : unread) {
    // Of a member read in part, only a queue that did not read is found in
    // the backup (by its name); a key given twice lost nothing.
    if (member.again || (member.entries && member.key != "queues") || !backup.given.member(member.key))
      continue;
    if (member.key == "items" && !member.entries) {
      // Copies the file holds of downloads are their newer state.
      std::vector<ItemGap> everywhere{{out.items.size(), std::nullopt, std::nullopt}};
      if (out.items.empty())
        out.items = std::move(older.items);
      else
        fill_gaps(out.items, everywhere, older.items);
      take(member.key);
    } else if (member.key == "columns") {
      out.columns = std::move(older.columns);
      take(member.key);
    } else if (member.key == "workspace_columns") {
      out.workspace_columns = std::move(older.workspace_columns);
      take(member.key);
    } else if (member.key == "settings") {
      out.settings = std::move(older.settings);
      take(member.key);
    } else if (member.key == "queues" && !member.entries) {
      out.queues = std::move(older.queues);
      out.version = older.version; // what the queues need of an upgrade is theirs
      take(member.key);
    } else if (member.key == "next_id") {
      out.next_id = std::max(out.next_id, older.next_id);
      take(member.key);
    } else if (member.key == "queues" && member.place) {
      const std::size_t added =
          fill_queue(out.queues, *member.place + queues_added, member.name, older.queues);
      queues_added += added;
      if (added > 0)
        take(member.key);
    }
  }
  return taken;
}

// The settings of a file that did not read, taken from the backup where its
// file gives them (each reads whole there); the keys taken. A setting the
// backup's file lacks keeps its default, and one given twice lost nothing.
std::vector<std::string> fill_settings(settings::Settings& out,
                                       const std::vector<settings::UnreadSetting>& unread, Backup& backup) {
  std::vector<std::string> taken;
  for (const auto& setting : unread)
    if (!setting.again && std::ranges::find(taken, setting.key) == taken.end() &&
        backup.given.setting(setting.key) && settings::take_setting(out, backup.list.settings, setting.key))
      taken.push_back(setting.key);
  return taken;
}

// The list a damaged file still holds, with what the damage cost taken from
// the newest backup that reads whole: the downloads the file no longer
// holds whole (each download the file does hold is its newer state), and
// the settings, queues and layouts where the damage took them.
ListFile rebuilt_list(SalvagedList& salvaged, std::optional<Backup>& backup, LoadNote& note,
                      const std::vector<std::string>& settings_taken) {
  ListFile out = std::move(salvaged.read.file);
  note.items_kept = out.items.size();
  note.items_whole = salvaged.items_whole;
  note.settings_from = salvaged.settings_lost ? TakenFrom::defaults : TakenFrom::file;
  note.queues_from = salvaged.queues_lost ? TakenFrom::defaults : TakenFrom::file;
  note.settings_broken_inside = salvaged.settings_broken_inside;
  note.queues_broken_inside = salvaged.queues_broken_inside;
  if (salvaged.settings_cut)
    note.settings_from = TakenFrom::file_and_defaults;
  if (salvaged.queues_cut)
    note.queues_from = TakenFrom::file_and_defaults;
  // Entries of list settings that stand whole in the text but do not read.
  const auto& lost_entries = salvaged.read.lost_entries;
  std::vector<std::string> entry_keys;
  for (const auto& entry : lost_entries)
    if (std::ranges::find(entry_keys, entry.key) == entry_keys.end())
      entry_keys.push_back(entry.key);
  if (!entry_keys.empty() && note.settings_from == TakenFrom::file) {
    note.settings_from = TakenFrom::file_and_defaults;
    note.settings_broken_inside = true;
  }
  if (!backup)
    return out;
  ListFile& older = backup->list;
  const GivenKeys& given = backup->given;
  note.backup_used = backup->path;
  if (!salvaged.items_whole)
    note.items_from_backup = fill_gaps(out.items, salvaged.gaps, older.items);
  const std::size_t entries_taken = fill_entries(out.settings, lost_entries, *backup).size();
  if (note.settings_from == TakenFrom::file_and_defaults && !salvaged.settings_cut && entries_taken > 0)
    note.settings_from =
        entries_taken < entry_keys.size() ? TakenFrom::file_backup_and_defaults : TakenFrom::file_and_backup;
  out.next_id = std::max(out.next_id, older.next_id);
  // What the backup's file does not hold keeps its default, and the notice
  // says so.
  if (salvaged.settings_lost && given.member("settings")) {
    out.settings = std::move(older.settings);
    note.settings_from = TakenFrom::backup;
  }
  if (salvaged.queues_lost && given.member("queues")) {
    out.queues = std::move(older.queues);
    note.queues_from = TakenFrom::backup;
  }
  if (salvaged.settings_cut) {
    // The settings the cut cost, and the one it cut inside: the backup's
    // where its file gives them.
    std::size_t taken = entries_taken, kept_default = entry_keys.size() - entries_taken;
    for (std::size_t position = 1; position <= settings::k_field_count; ++position) {
      const std::string key(settings::settings_field_name(position));
      if (const auto cut = std::ranges::find(salvaged.settings_cut_lists, key, &CutSettingList::key);
          cut != salvaged.settings_cut_lists.end()) {
        // A list cut inside keeps its whole entries: each lost one is the
        // backup's where it still tells which, and where its end was lost,
        // the backup's entries after the last one kept.
        std::vector<settings::LostEntry> lost;
        for (std::size_t i = 0; i < cut->gaps.size(); ++i)
          lost.push_back({key,
                          {},
                          cut->gaps[i],
                          i < cut->gap_texts.size() ? settings::entry_identity_of_text(key, cut->gap_texts[i])
                                                    : std::nullopt});
        // Where the end was lost, the last gap is where the damage ran on
        // to it: the backup's rest stands for it.
        const std::size_t counted = lost.size() - (cut->cut_off && !lost.empty() ? 1 : 0);
        if (cut->cut_off)
          lost.push_back({key, {}, 0, std::nullopt, true});
        const std::size_t took =
            given.setting(key) ? settings::take_entries(out.settings, older.settings, key, lost) : 0;
        if (took > 0)
          ++taken;
        if (took < counted)
          ++kept_default;
        continue;
      }
      if (std::ranges::find(salvaged.settings_whole, key) != salvaged.settings_whole.end())
        continue;
      if (std::ranges::find(settings_taken, key) != settings_taken.end()) {
        ++taken; // taken once already: the backup's value has moved
        continue;
      }
      if (given.setting(key) && settings::take_setting(out.settings, older.settings, key))
        ++taken;
      else
        ++kept_default;
    }
    note.settings_from = taken == 0         ? TakenFrom::file_and_defaults
                         : kept_default > 0 ? TakenFrom::file_backup_and_defaults
                                            : TakenFrom::file_and_backup;
  }
  if (salvaged.queues_cut) {
    // Each lost queue is the backup's that stood where it was lost.
    std::size_t added = 0;
    const std::size_t whole = out.queues.size();
    for (std::size_t i = 0; i < salvaged.queue_gaps.size(); ++i) {
      const std::size_t place = salvaged.queue_gaps[i];
      std::optional<std::string> name;
      if (i < salvaged.queue_gap_texts.size()) {
        const json::Tape tape = json::Tape::parse(salvaged.queue_gap_texts[i]);
        name = settings::text_field_identity(json::Reader(tape), 0, "name");
      }
      added += fill_queue(out.queues, place + added, name, older.queues,
                          salvaged.queues_cut_off && place == whole);
    }
    if (added > 0)
      note.queues_from = TakenFrom::file_and_backup;
  }
  if (salvaged.layouts_lost) {
    if (!out.columns && given.member("columns"))
      out.columns = std::move(older.columns);
    if (!out.workspace_columns && given.member("workspace_columns"))
      out.workspace_columns = std::move(older.workspace_columns);
  }
  return out;
}

// A copy of a file whose good items are kept, before a save replaces it.
std::error_code copy_aside(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::none, ec);
  if (!ec)
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, ec);
  return ec;
}

// What the damage in a copy read in part cost, taken from `older`: the
// settings, the downloads and the members (each list the keys taken).
struct Filled {
  std::vector<std::string> settings;
  std::size_t items = 0;
  std::vector<std::string> members;
};

Filled fill_from_older(ReadList& read, Backup& older) {
  Filled out;
  out.settings = fill_settings(read.file.settings, read.unread_settings, older);
  std::vector<ItemGap> gaps;
  for (std::size_t i = 0; i < read.skipped.size(); ++i)
    gaps.push_back({read.skipped[i].index - i, read.skipped[i].id, read.skipped[i].url});
  out.items = fill_gaps(read.file.items, gaps, older.list.items);
  out.members = fill_members(read.file, read.unread_members, older);
  for (std::string& key : fill_entries(read.file.settings, read.lost_entries, older))
    out.members.push_back(std::move(key));
  read.file.next_id = std::max(read.file.next_id, older.list.next_id);
  return out;
}

// A list without the members that hold its downloads was not written so:
// every member it lacks was lost with them and is an older copy's to give.
void lacking_members_unread(ReadList& read) {
  if (read.given.member("items") && read.given.member("next_id"))
    return;
  for (std::string_view key : {"columns", "workspace_columns", "settings", "queues"})
    if (!read.given.member(key))
      read.unread_members.push_back({std::string(key), fmt::format("missing field `{}`", key)});
}

// What a copy read in part gives once filled from `older`: its own values
// that read, and those of `older` in place of the ones that did not.
GivenKeys given_after_filling(const ReadList& read, const std::optional<Backup>& older) {
  const GivenKeys none;
  const GivenKeys& from = older ? older->given : none;
  GivenKeys out = read.given;
  for (const UnreadMember& member : read.unread_members) {
    const auto found = std::ranges::find(k_list_members, member.key);
    if (!member.again && !member.entries && found != k_list_members.end()) {
      const auto at = static_cast<std::size_t>(found - k_list_members.begin());
      out.members[at] = from.members[at];
    }
  }
  for (const auto& setting : read.unread_settings)
    if (const auto position = settings::settings_field_from_name(setting.key); position && !setting.again)
      out.settings[*position - 1] = from.settings[*position - 1];
  return out;
}

// The same for a copy whose text is broken, rebuilt from what stands whole.
GivenKeys given_after_rebuilding(const SalvagedList& salvaged, const std::optional<Backup>& older) {
  const GivenKeys none;
  const GivenKeys& from = older ? older->given : none;
  GivenKeys out = given_after_filling(salvaged.read, older);
  if (salvaged.settings_lost) {
    out.members[k_settings_member] = from.members[k_settings_member];
    out.settings = from.settings;
  } else if (salvaged.settings_cut) {
    out.settings = from.settings;
    for (const std::string& key : salvaged.settings_whole)
      if (const auto position = settings::settings_field_from_name(key);
          position && std::ranges::find(salvaged.settings_cut_lists, key, &CutSettingList::key) ==
                          salvaged.settings_cut_lists.end())
        out.settings[*position - 1] = true;
  }
  for (const char* key : {"queues", "columns", "workspace_columns"}) {
    const auto at = static_cast<std::size_t>(std::ranges::find(k_list_members, key) - k_list_members.begin());
    out.members[at] = out.members[at] || from.members[at];
  }
  return out;
}

// Where a damaged backup is copied before a save can write over it.
fs::path backup_aside_path(const fs::path& backup, std::int64_t unix_now) {
  fs::path out = backup;
  out += fmt::format(".corrupt-{}.bak", std::max<std::int64_t>(unix_now, 0));
  return out;
}

constexpr unsigned k_backups = 3;

// The backups from the n-th on, each read the way the list file is: the
// newest that holds anything, with what did not read in it taken from the
// older ones. A missing backup is passed over; a damaged one is copied
// aside and told in `notes`.
std::optional<Backup> older_copy(const fs::path& list_path, unsigned n, std::int64_t unix_now,
                                 std::vector<LoadNote>& notes, LoadFiles files) {
  for (; n < k_backups; ++n) {
    const fs::path path = backup_path(list_path, n);
    auto bytes = read_list_bytes(path);
    if (!bytes)
      continue;
    auto read = read_list_keeping_items(std::string_view(*bytes));
    if (read && read->whole()) {
      logger()->warn("using the backup {}", path.filename().string());
      return Backup{std::move(read->file), read->given, path};
    }
    LoadNote note;
    note.trouble = ListTrouble::backup_damaged;
    note.list_path = path;
    std::vector<LoadNote> older_notes;
    std::optional<Backup> older = older_copy(list_path, n + 1, unix_now, older_notes, files);
    std::optional<Backup> out;
    if (read) {
      lacking_members_unread(*read);
      note.reason = !read->skipped.empty()          ? read->skipped.front().reason
                    : !read->unread_members.empty() ? read->unread_members.front().reason
                                                    : read->unread_settings.front().reason;
      note.items_left_out = read->skipped.size();
      note.unread_settings = read->unread_settings;
      note.unread_members = read->unread_members;
      if (older) {
        const Filled filled = fill_from_older(*read, *older);
        note.items_from_backup = filled.items;
        note.settings_from_backup = filled.settings;
        note.members_from_backup = filled.members;
      }
      GivenKeys given = given_after_filling(*read, older);
      out = Backup{std::move(read->file), given, path};
    } else if (auto salvaged = salvage_list(*bytes)) {
      note.reason = read.error().message();
      if (older && !salvaged->settings_lost)
        note.settings_from_backup =
            fill_settings(salvaged->read.file.settings, salvaged->read.unread_settings, *older);
      GivenKeys given = given_after_rebuilding(*salvaged, older);
      LoadNote parts;
      ListFile file = rebuilt_list(*salvaged, older, parts, note.settings_from_backup);
      note.items_from_backup = parts.items_from_backup;
      out = Backup{std::move(file), given, path};
    } else {
      note.reason = bytes->empty() ? "it is empty" : read.error().message();
      out = std::move(older);
    }
    if (older)
      note.backup_used = older->path;
    if (!bytes->empty() && files == LoadFiles::repair) {
      const fs::path aside = backup_aside_path(path, unix_now);
      std::error_code ec;
      if (!fs::exists(aside, ec) || fs::file_size(aside, ec) != bytes->size()) {
        if (auto failed = copy_aside(path, aside))
          logger()->warn("the damaged backup {} could not be copied to {}: {}", path.string(), aside.string(),
                         failed.message());
        else
          note.aside = aside;
      } else {
        note.aside = aside;
      }
    }
    notes.push_back(std::move(note));
    for (auto& more : older_notes)
      notes.push_back(std::move(more));
    return out;
  }
  return std::nullopt;
}

} // namespace

std::optional<ListFile> load_backup_list(const fs::path& list_path) {
  for (unsigned n = 0; n < k_backups; ++n)
    if (auto bytes = read_list_bytes(backup_path(list_path, n)))
      if (auto read = read_list_keeping_items(std::move(*bytes)); read && read->whole())
        return std::move(read->file);
  return std::nullopt;
}

DownloadList repair_list(ListFile file, LoadFiles files) {
  FolderListing listing;
  SideNames names;
  for (auto& item : file.items) {
    if (item.status == model::DownloadStatus::complete)
      continue;
    if (item.status == model::DownloadStatus::downloading)
      item.status = model::DownloadStatus::stopped;
    if (item.video)
      continue;
    if (files == LoadFiles::repair)
      move_legacy_sidecars(item, listing, names);
    progress_from_state(item, listing, names);
  }
  if (file.version < 2)
    for (auto& queue : file.queues)
      if (queue.files_at_once == 1)
        queue.files_at_once = 4;
  for (std::string_view name : settings::k_known_browsers) {
    auto& browsers = file.settings.browsers;
    if (std::none_of(browsers.begin(), browsers.end(), [&](const auto& entry) { return entry.name == name; }))
      browsers.push_back({std::string(name), true});
  }
  file.settings.auto_types = tov::browsers::current_types(file.settings.auto_types);
  DownloadList out;
  out.next_id = model::next_id_above(file.items, file.next_id);
  for (auto [old_id, new_id] : model::renumber_repeated_ids(file.items, out.next_id))
    logger()->warn("a second download with the id {} now has the id {}", old_id, new_id);
  out.items = std::move(file.items);
  out.settings = std::move(file.settings);
  out.queues = std::move(file.queues);
  out.columns = std::move(file.columns);
  out.workspace_columns = std::move(file.workspace_columns);
  model::ensure_builtin_queues(out.queues);
  return out;
}

NotedList load_list_noting(const std::optional<fs::path>& list_path, std::int64_t unix_now, LoadFiles files) {
  auto fresh = [] {
    DownloadList list;
    list.settings = settings::defaults();
    model::ensure_builtin_queues(list.queues);
    return list;
  };
  if (!list_path)
    return {fresh(), {}};
  std::optional<ListFile> file;
  std::optional<LoadNote> note;
  auto left_alone = [&](std::string reason) {
    mark_unreadable(*list_path);
    note = LoadNote{};
    note->trouble = ListTrouble::left_alone;
    note->list_path = *list_path;
    note->reason = std::move(reason);
  };
  std::optional<platform::FileStamp> stamp; // none when the file changed while it was read
  std::uint64_t file_size = 0;
  auto read_whole = [&]() -> std::expected<json::Result<ReadList>, int> {
    auto opened = platform::open_small_file(*list_path, list_size_limit());
    if (!opened)
      return std::unexpected(opened.error().code());
    file_size = opened->stamp.size;
    auto read = read_list_keeping_items(*opened);
    if (platform::stamp_now(opened->fd.get()) == opened->stamp)
      stamp = opened->stamp;
    return read;
  };
  auto whole = read_whole();
  std::vector<LoadNote> also;         // told after the main note
  std::vector<LoadNote> backup_notes; // the damaged backups, told last
  bool backups_read = false;
  // The backups, read once: what the list takes from them is moved out.
  auto backups = [&]() -> std::optional<Backup> {
    if (std::exchange(backups_read, true))
      return std::nullopt;
    return older_copy(*list_path, 0, unix_now, backup_notes, files);
  };
  bool missing = false;
  auto copied_aside = [&](std::string_view what) -> std::optional<fs::path> {
    // Left as it is: what reads is used, and nothing is copied.
    if (files == LoadFiles::leave)
      return fs::path();
    const fs::path aside = corrupt_path(*list_path, unix_now);
    if (auto failed = copy_aside(*list_path, aside)) {
      // What reads is not worth what does not: without a copy, the next
      // save would lose it.
      left_alone(
          fmt::format("{}, and it could not be copied to {}: {}", what, aside.string(), failed.message()));
      return std::nullopt;
    }
    return aside;
  };
  auto settings_note = [&](const ReadList& read, const fs::path& aside, std::vector<std::string> from_backup,
                           const std::optional<fs::path>& backup) {
    if (read.unread_settings.empty())
      return;
    LoadNote reset;
    reset.trouble = ListTrouble::settings_reset;
    reset.list_path = *list_path;
    reset.aside = aside;
    reset.unread_settings = read.unread_settings;
    reset.settings_from_backup = std::move(from_backup);
    if (!reset.settings_from_backup.empty())
      reset.backup_used = backup;
    also.push_back(std::move(reset));
  };
  if (!whole) {
    if (whole.error() != ENOENT)
      left_alone(read_failure_text(whole.error()));
    else
      missing = true;
  } else if (auto& read = *whole) {
    if (!read->whole())
      lacking_members_unread(*read);
    if (!read->whole()) {
      const std::string what =
          !read->skipped.empty() ? fmt::format("{} of its downloads do not read", read->skipped.size())
          : !read->unread_members.empty()
              ? fmt::format("{} of its parts do not read", read->unread_members.size())
              : fmt::format("{} of its settings do not read", read->unread_settings.size());
      if (auto aside = copied_aside(what)) {
        std::optional<Backup> backup;
        if (!read->skipped.empty() || !read->unread_members.empty() ||
            std::ranges::any_of(read->unread_settings, [](const auto& s) { return !s.again; }))
          backup = backups();
        Filled filled;
        if (backup)
          filled = fill_from_older(*read, *backup);
        const std::size_t recovered = filled.items;
        std::vector<std::string> from_backup = std::move(filled.members);
        std::vector<std::string> settings_from_backup = std::move(filled.settings);
        if (!read->skipped.empty()) {
          note = LoadNote{};
          note->trouble = ListTrouble::items_left_out;
          note->list_path = *list_path;
          note->aside = aside;
          note->items_left_out = read->skipped.size();
          note->items_from_backup = recovered;
          if (recovered > 0)
            note->backup_used = backup->path;
          note->reason = read->skipped.front().reason;
        }
        if (!read->unread_members.empty()) {
          LoadNote parts;
          parts.trouble = ListTrouble::parts_reset;
          parts.list_path = *list_path;
          parts.aside = aside;
          parts.unread_members = read->unread_members;
          parts.members_from_backup = std::move(from_backup);
          if (!parts.members_from_backup.empty())
            parts.backup_used = backup->path;
          parts.reason = read->unread_members.front().reason;
          if (note)
            also.push_back(std::move(parts));
          else
            note = std::move(parts);
        }
        settings_note(*read, *aside, std::move(settings_from_backup),
                      backup ? std::optional(backup->path) : std::nullopt);
        file = std::move(read->file);
      }
    } else {
      file = std::move(read->file);
      if (stamp)
        note_known_list(*list_path, *stamp);
    }
  } else if (auto salvaged = salvage_file(*list_path)) {
    if (auto aside = copied_aside(read.error().message())) {
      note = LoadNote{};
      note->trouble = ListTrouble::cut_off;
      note->list_path = *list_path;
      note->aside = aside;
      note->reason = read.error().message();
      auto backup = backups();
      std::vector<std::string> settings_from_backup;
      if (backup && !salvaged->settings_lost)
        settings_from_backup =
            fill_settings(salvaged->read.file.settings, salvaged->read.unread_settings, *backup);
      file = rebuilt_list(*salvaged, backup, *note, settings_from_backup);
      settings_note(salvaged->read, *aside, std::move(settings_from_backup),
                    note->backup_used ? note->backup_used : std::nullopt);
      // NOTE: the room is counted from the file the list came from; the
      // first save counts it exactly.
      std::error_code ec;
      file_size = std::max<std::uint64_t>(file_size, backup ? fs::file_size(backup->path, ec) : 0);
    }
  } else if (files == LoadFiles::leave) {
    left_alone(read.error().message());
  } else {
    const fs::path aside = corrupt_path(*list_path, unix_now);
    std::error_code ec;
    fs::rename(*list_path, aside, ec);
    if (ec) {
      left_alone(fmt::format("{}, and it could not be set aside as {}: {}", read.error().message(),
                             aside.string(), ec.message()));
    } else {
      note = LoadNote{};
      note->trouble = ListTrouble::set_aside;
      note->list_path = *list_path;
      note->aside = aside;
      note->reason = read.error().message();
    }
  }
  if (!file) {
    auto backup = backups();
    if (missing && (backup || !backup_notes.empty())) {
      // A list file that is gone while its backups are not was lost, not
      // never made.
      note = LoadNote{};
      note->trouble = ListTrouble::missing;
      note->list_path = *list_path;
    }
    if (backup) {
      file = std::move(backup->list);
      std::error_code ec;
      file_size = fs::file_size(backup->path, ec);
      if (ec)
        file_size = 0;
      if (note)
        note->backup_used = std::move(backup->path);
    }
  }
  for (auto& more : backup_notes)
    also.push_back(std::move(more));
  // The room left for adds is counted from the file as found: a list the
  // file does not hold yet takes room once it is saved.
  note_list_size(*list_path, file ? file_size : 0);
  NotedList out{file ? repair_list(std::move(*file), files) : fresh(), {}};
  if (note)
    out.notes.push_back(std::move(*note));
  for (auto& more : also)
    out.notes.push_back(std::move(more));
  for (const LoadNote& told : out.notes) {
    if (files == LoadFiles::leave) {
      // Nothing was set aside or copied: the notes' sentences would say so.
      logger()->warn("{} does not read whole ({}); it is left as it is", told.list_path.string(),
                     told.reason);
      continue;
    }
    logger()->warn("{}", note_text(told, Language::english));
    if (told.trouble != ListTrouble::left_alone)
      hold_backups(*list_path);
  }
  return out;
}

NotedList load_list_noting() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return load_list_noting(list_file_path(), seconds.count());
}

DownloadList load_list_file(const std::optional<fs::path>& list_path, std::int64_t unix_now,
                            LoadFiles files) {
  return load_list_noting(list_path, unix_now, files).list;
}

DownloadList load_list_file() {
  return load_list_noting().list;
}

} // namespace tov::store
