// One damaged value in a list the program wrote costs that value alone:
// a table walks every member of the file and every entry and field under it,
// tries each damage on it (a value of the wrong JSON type, a number out of
// range, a key given twice, the member removed, the file cut inside it),
// starts from the damaged file and saves, and checks that every download
// (and every queue, sign-in and account) whose own bytes are intact is
// there after the start and after the next start. The same table with an
// older whole backup beside the file: nothing newer than the backup is lost,
// what the damage cost comes from the backup, and a download removed since
// the backup stays removed unless the damage took its neighbours.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings/entries_keeping.hpp"
#include "app/store/list_read.hpp"
#include "app/store/load_note.hpp"
#include "app/store/write.hpp"
#include "store_support.hpp"
#include "support/small_fs.hpp"

namespace tov::store::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t k_damage_now = 1765900000;
constexpr std::uint64_t k_removed_id = 99; // in the backup only: removed since
constexpr std::string_view k_sentinel = "@@damage here@@";
// In the older backup only (see older_text): removed since.
const settings::SiteLogin k_removed_login{"gone.example.com", "dan", "dan's secret"};
const model::CustomCategory k_removed_category{39, "Gone", "old", std::nullopt};
const settings::DebridAccount k_removed_account = [] {
  settings::DebridAccount account;
  account.id = 99;
  return account;
}();
constexpr std::string_view k_removed_queue = "Deleted";
// In the file only: added since.
constexpr std::uint32_t k_added_category = 41;

// A step into the file's JSON: a member's key, or an entry's place.
struct Step {
  std::optional<std::string> key;
  std::size_t index = 0;
};
using Path = std::vector<Step>;

std::string path_name(const Path& path) {
  std::string out;
  for (const Step& step : path)
    out += step.key ? (out.empty() ? "" : ".") + *step.key : "[" + std::to_string(step.index) + "]";
  return out.empty() ? "(the list)" : out;
}

Json& node_at(Json& root, const Path& path) {
  Json* at = &root;
  for (const Step& step : path)
    at = step.key ? &(*at)[*step.key] : &(*at)[step.index];
  return *at;
}

// Whether `inner` is `outer` or lies inside it.
bool operator==(const Step& a, const Step& b) {
  return a.key == b.key && a.index == b.index;
}

bool within(const Path& inner, const Path& outer) {
  if (inner.size() < outer.size())
    return false;
  for (std::size_t i = 0; i < outer.size(); ++i)
    if (inner[i].key != outer[i].key || inner[i].index != outer[i].index)
      return false;
  return true;
}

std::string pretty(const Json& json) {
  return json.dump(2);
}

// The damages of values, and those the JSON reader itself refuses in them
// (a number past what JSON reads, a lone surrogate, nesting past its depth, a
// control byte in a text), which only the salvage can read past.
enum class Harm : std::uint8_t {
  wrong_type,
  out_of_range,
  twice,
  removed,
  cut,
  beyond_json,
  long_digits,
  lone_surrogate,
  too_deep,
  control_byte,
};

std::string_view harm_name(Harm harm) {
  switch (harm) {
  case Harm::wrong_type:
    return "a value of the wrong type";
  case Harm::out_of_range:
    return "a number out of range";
  case Harm::twice:
    return "a key given twice";
  case Harm::removed:
    return "removed";
  case Harm::cut:
    return "the file cut inside it";
  case Harm::beyond_json:
    return "a number past what JSON reads";
  case Harm::long_digits:
    return "an integer of 400 digits";
  case Harm::lone_surrogate:
    return "a lone surrogate";
  case Harm::too_deep:
    return "nesting 129 deep";
  case Harm::control_byte:
    return "a control byte in a text";
  }
  return "";
}

// A damaged file: its text, and where its damage stands.
struct Damaged {
  std::string text;
  Path path;
  Harm harm;
  std::size_t cut_at = 0; // Harm::cut: the file's length
};

// The place and length of a node in the pretty text of `root`.
std::pair<std::size_t, std::size_t> span_of(const Json& root, const Path& path) {
  Json marked = root;
  node_at(marked, path) = std::string(k_sentinel);
  const std::string whole = pretty(root);
  const std::string text = pretty(marked);
  const std::string token = "\"" + std::string(k_sentinel) + "\"";
  const std::size_t at = text.find(token);
  return {at, whole.size() - (text.size() - token.size())};
}

// The text of `root` with the node's value replaced by `replacement`.
std::string replaced(const Json& root, const Path& path, std::string_view replacement) {
  Json marked = root;
  node_at(marked, path) = std::string(k_sentinel);
  std::string text = pretty(marked);
  const std::string token = "\"" + std::string(k_sentinel) + "\"";
  text.replace(text.find(token), token.size(), replacement);
  return text;
}

std::optional<std::string> wrong_type(const Json& value) {
  if (value.is_string())
    return "17";
  if (value.is_number() || value.is_boolean() || value.is_null())
    return "\"17\"";
  return "17"; // an object or an array
}

// The damages that apply to the node at `path`.
std::vector<Damaged> damages_of(const Json& root, const Path& path) {
  const Json& value = node_at(const_cast<Json&>(root), path);
  std::vector<Damaged> out;
  if (auto text = wrong_type(value))
    out.push_back({replaced(root, path, *text), path, Harm::wrong_type});
  if (value.is_number_unsigned() || value.is_number_integer()) {
    // Past every integer the file keeps, signed or not.
    out.push_back({replaced(root, path, "18446744073709551616"), path, Harm::out_of_range});
  }
  if (value.is_number()) {
    out.push_back({replaced(root, path, "1e400"), path, Harm::beyond_json});
    out.push_back({replaced(root, path, "1" + std::string(399, '0')), path, Harm::long_digits});
  }
  if (value.is_string()) {
    out.push_back({replaced(root, path, "\"lone \\ud800 here\""), path, Harm::lone_surrogate});
    out.push_back({replaced(root, path, "\"ore\x01ssa\""), path, Harm::control_byte});
  }
  out.push_back({replaced(root, path, std::string(129, '[') + std::string(129, ']')), path, Harm::too_deep});
  if (!path.empty() && path.back().key) {
    const std::string again = value.dump() + ", \"" + *path.back().key + "\": " + value.dump();
    out.push_back({replaced(root, path, again), path, Harm::twice});
  }
  if (!path.empty()) {
    Json without = root;
    Path parent_path(path.begin(), path.end() - 1);
    Json& parent = node_at(without, parent_path);
    if (path.back().key)
      parent.erase(*path.back().key);
    else
      parent.erase(path.back().index);
    out.push_back({pretty(without), path, Harm::removed});
  }
  const auto [at, length] = span_of(root, path);
  const std::size_t cut = at + std::max<std::size_t>(1, length / 2);
  out.push_back({pretty(root).substr(0, cut), path, Harm::cut, cut});
  return out;
}

// Every member of the list and every entry and field under it, as deep as
// the list's own records go (the parts of a download, a queue's schedule, an
// account's fields).
void walk(const Json& value, Path& path, std::vector<Path>& out, std::size_t depth = 0) {
  if (!path.empty())
    out.push_back(path);
  if (depth == 4)
    return;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      path.push_back({key, 0});
      walk(member, path, out, depth + 1);
      path.pop_back();
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      path.push_back({std::nullopt, i});
      walk(value[i], path, out, depth + 1);
      path.pop_back();
    }
  }
}

// An entry whose own bytes may be intact under a damage: a download, a queue,
// a sign-in, an account.
struct Guarded {
  Path path;
  std::size_t end = 0; // of its text
};

// Whether the damage left the entry's bytes and everything it stands in as
// they were (a key given twice keeps its first value whole).
bool intact(const Guarded& entry, const Damaged& damage) {
  if (damage.harm == Harm::cut)
    return damage.cut_at >= entry.end;
  if (within(entry.path, damage.path))
    return damage.harm == Harm::twice; // the member it stands in was damaged
  return !within(damage.path, entry.path);
}

class ListDamage : public StoreTest {
protected:
  void SetUp() override {
    // Some thousand starts and saves: on a memory file system where one can
    // be had, as their flushes cost nothing there.
    std::string why;
    disk_ = tov::test::SmallFs::mount(64 << 20, why);
    fs::create_directories(list().parent_path());
    settings_ = settings::defaults();
    settings_.max_connections = 7;
    settings_.custom_categories = {{40, "Papers", "pdf djvu", std::nullopt}};
    settings_.site_logins = {{"files.example.com", "ann", "ann's secret"},
                             {"ftp.example.com", "bob", "bob's secret"}};
    settings_.debrid_accounts = {{5, settings::DebridService::all_debrid, true, "carol", "", "carol's key"}};
    queues_.resize(3);
    queues_[0].name = std::string(model::k_main_queue_name);
    queues_[1].name = std::string(model::k_sync_queue_name);
    queues_[1].sync = true;
    queues_[2].name = "Nightly";
    queues_[2].files_at_once = 2;
    queues_[2].items = {2, 5};
    items_ = every_kind();
  }

  // A download of each kind the list keeps.
  std::vector<model::Item> every_kind() const {
    std::vector<model::Item> items;
    auto add = [&](std::string url, std::string name) -> model::Item& {
      model::Item& item = items.emplace_back();
      item.id = items.size();
      item.url = std::move(url);
      item.file_name = name;
      item.dest = dir_ / "downloads" / name;
      item.size = 5000 + items.size();
      item.downloaded = 100 * items.size();
      item.status = model::DownloadStatus::stopped;
      item.resumable = true;
      item.added = "Dec 16 10:00:00 2025";
      return item;
    };
    add("http://127.0.0.1:8080/plain.zip", "plain.zip").description = "a plain download";
    add("ftp://127.0.0.1:2121/pub/file.iso", "file.iso").log = {{1765879201, "Connected"}};
    model::Item& torrent = add("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "linux");
    torrent.torrent = model::TorrentSpec{"0123456789abcdef0123456789abcdef01234567",
                                         std::vector<std::uint64_t>{0, 2},
                                         dir_ / "downloads" / "linux",
                                         4096,
                                         60,
                                         1000,
                                         false,
                                         true};
    model::Item& video = add("https://video.example.com/watch?v=abc", "talk.mp4");
    video.video = model::VideoSpec{"bestvideo+bestaudio", {{"en"}, false, true}};
    add("http://127.0.0.1:8080/paper.pdf", "paper.pdf").category = model::Category::custom(40);
    model::Item& remote = add("https://hoster.example.com/f/xyz", "hosted.rar");
    remote.remote = model::RemoteSpec{5, "t-81", dir_ / "downloads"};
    model::Item& gallery = add("https://pictures.example.com/album/1", "album");
    gallery.gallery = model::GallerySpec{12};
    model::Item& checked = add("http://127.0.0.1:8080/checked.bin", "checked.bin");
    checked.checksum = verify::Hash{verify::HashAlgo::sha256, std::vector<std::uint8_t>(32, 0xaa)};
    checked.own_limit = 65536;
    add("http://127.0.0.1:8080/added-since.bin", "added-since.bin"); // newer than the backup
    return items;
  }

  std::string written(const std::vector<model::Item>& items, std::uint64_t next_id) {
    return written(items, next_id, settings_, queues_);
  }

  std::string written(const std::vector<model::Item>& items, std::uint64_t next_id,
                      const settings::Settings& settings, const std::vector<model::Queue>& queues) {
    const std::optional<model::Layout> columns =
        model::Layout{{0, 2, 1}, {100, 50, 70}, {true, true, true}, {}};
    const std::optional<model::Layout> none;
    auto bytes = serialize_list(list(), {next_id, items, columns, none, settings, queues});
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::string();
  }

  // The backup as a save before the last download was added made it: one
  // download since removed, one with less done. With `lists_since`, its
  // lists of settings and its queues are older too: each holds an entry
  // since removed (a sign-in, a category, a queue) beside the ones the file
  // holds, and lacks the category added since.
  std::string older_text(bool lists_since = false) {
    std::vector<model::Item> older(items_.begin(), items_.end() - 1);
    model::Item removed = older.front();
    removed.id = k_removed_id;
    removed.url = "http://127.0.0.1:8080/removed-since.bin";
    removed.file_name = "removed-since.bin";
    removed.dest = dir_ / "downloads" / "removed-since.bin";
    older.insert(older.begin() + 1, removed);
    older[3].downloaded = 1;
    if (!lists_since)
      return written(older, k_removed_id + 1);
    settings::Settings settings = settings_;
    settings.site_logins.insert(settings.site_logins.begin() + 1, k_removed_login);
    std::erase_if(settings.custom_categories, [](const auto& c) { return c.id == k_added_category; });
    settings.custom_categories.insert(settings.custom_categories.begin(), k_removed_category);
    std::vector<model::Queue> queues = queues_;
    model::Queue removed_queue;
    removed_queue.name = std::string(k_removed_queue);
    removed_queue.items = {1};
    queues.insert(queues.begin() + 2, removed_queue);
    return written(older, k_removed_id + 1, settings, queues);
  }

  void fresh_folder() {
    fs::remove_all(list().parent_path());
    fs::create_directories(list().parent_path());
    detail::forget_unreadable_lists();
  }

  void save(const DownloadList& list) {
    auto bytes = serialize_list(this->list(), {list.next_id, list.items, list.columns, list.workspace_columns,
                                               list.settings, list.queues});
    if (bytes) {
      ASSERT_TRUE(write_list_file(this->list(), *bytes));
    }
  }

  fs::path list() const { return disk_ ? *disk_ / "data" / "downloads.json" : list_path(); }

  std::unique_ptr<tov::test::SmallFs> disk_;
  settings::Settings settings_;
  std::vector<model::Queue> queues_;
  std::vector<model::Item> items_;
};

bool has_item(const DownloadList& list, const model::Item& item) {
  return std::ranges::find(list.items, item) != list.items.end();
}

bool has_id(const DownloadList& list, std::uint64_t id) {
  return std::ranges::any_of(list.items, [&](const model::Item& item) { return item.id == id; });
}

// The table: every node, every damage, with and without the backup.
// The part of the file a table walks: the downloads, the settings, or the
// other members of the list.
enum class Region : std::uint8_t { downloads, settings, the_rest };

// The nodes of a region are dealt into this many tests, each of a few seconds.
constexpr std::size_t k_shards = 3;

bool in_region(const Path& path, Region region) {
  const std::string& top = *path.front().key;
  switch (region) {
  case Region::downloads:
    return top == "items";
  case Region::settings:
    return top == "settings";
  case Region::the_rest:
    return top != "items" && top != "settings";
  }
  return false;
}

// Where the damaged copy stands: the list file (alone, with an older backup
// beside it, or with a backup damaged elsewhere and an older whole one), or
// the newest backup with the older one beside it and the list file gone or
// holding no list (`{}`, `[]`, or a folder in its place); or the list file
// behind the NUL bytes a crash of the file system left before its first
// brace, with an older backup beside it.
enum class Source : std::uint8_t {
  file_alone,
  file_with_backup,
  backup_file_missing,
  backup_file_empty,
  file_with_damaged_backup,
  backup_file_array,
  backup_file_folder,
  file_behind_nuls,
};

bool damage_in_backup(Source source) {
  return source == Source::backup_file_missing || source == Source::backup_file_empty ||
         source == Source::backup_file_array || source == Source::backup_file_folder;
}

// The backup damaged at other places than the table's: a setting and a
// download's count of a different type.
std::string damaged_elsewhere(const std::string& backup) {
  Json root = Json::parse(backup);
  root["settings"]["max_connections"] = "3";
  root["items"][3]["downloaded"] = -1;
  return pretty(root);
}

void walk_the_table(Region region, std::size_t shard, Source source, const std::string& text,
                    const std::optional<std::string>& backup, const std::function<void()>& fresh,
                    const std::function<fs::path()>& list_path,
                    const std::function<void(const DownloadList&)>& save) {
  const Json root = Json::parse(text);
  ASSERT_EQ(pretty(root), text) << "the table's texts are laid out as the program writes its list";

  // The start from the whole file: what each entry reads as.
  fresh();
  write_text(list_path(), text);
  const DownloadList whole = load_list_noting(list_path(), k_damage_now).list;
  ASSERT_EQ(whole.items.size(), root["items"].size());

  std::vector<Guarded> downloads, logins, accounts, categories, queues;
  auto guard = [&](std::vector<Guarded>& into, Path path, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      Path entry = path;
      entry.push_back({std::nullopt, i});
      const auto [at, length] = span_of(root, entry);
      into.push_back({entry, at + length});
    }
  };
  guard(downloads, {{"items", 0}}, root["items"].size());
  guard(logins, {{"settings", 0}, {"site_logins", 0}}, root["settings"]["site_logins"].size());
  guard(accounts, {{"settings", 0}, {"debrid_accounts", 0}}, root["settings"]["debrid_accounts"].size());
  guard(categories, {{"settings", 0}, {"custom_categories", 0}},
        root["settings"]["custom_categories"].size());
  guard(queues, {{"queues", 0}}, root["queues"].size());
  // The fields that tell an entry of a list from the others.
  auto fields_of = [&](const Guarded& entry, std::vector<Step> steps) {
    std::vector<Guarded> out;
    for (const Step& step : steps) {
      Path field = entry.path;
      field.push_back(step);
      const auto [at, length] = span_of(root, field);
      out.push_back({field, at + length});
    }
    return out;
  };
  const auto end_of = [&](const Path& path) {
    const auto [at, length] = span_of(root, path);
    return at + length;
  };

  std::optional<DownloadList> older;
  if (backup) {
    fresh();
    write_text(list_path(), *backup);
    older = load_list_noting(list_path(), k_damage_now).list;
  }

  Path path;
  std::vector<Path> nodes;
  walk(root, path, nodes);
  std::size_t rows = 0;
  std::size_t dealt = 0;
  for (const Path& node : nodes) {
    if (!in_region(node, region) || dealt++ % k_shards != shard)
      continue;
    for (const Damaged& damage : damages_of(root, node)) {
      SCOPED_TRACE(path_name(damage.path) + ": " + std::string(harm_name(damage.harm)));
      ++rows;
      const std::string file_text =
          source == Source::file_behind_nuls ? std::string(4096, '\0') + damage.text : damage.text;
      // What the damaged file gives on its own, to tell what a backup gave.
      std::optional<DownloadList> alone;
      if (backup && !damage_in_backup(source)) {
        fresh();
        write_text(list_path(), file_text);
        alone = load_list_noting(list_path(), k_damage_now).list;
      }
      fresh();
      if (damage_in_backup(source)) {
        write_text(backup_path(list_path(), 0), damage.text);
        write_text(backup_path(list_path(), 1), *backup);
        if (source == Source::backup_file_empty)
          write_text(list_path(), "{}");
        if (source == Source::backup_file_array)
          write_text(list_path(), "[]");
        if (source == Source::backup_file_folder)
          fs::create_directories(list_path());
      } else if (source == Source::file_behind_nuls) {
        write_text(list_path(), file_text);
        write_text(backup_path(list_path(), 0), *backup);
      } else if (source == Source::file_with_damaged_backup) {
        write_text(list_path(), damage.text);
        write_text(backup_path(list_path(), 0), damaged_elsewhere(*backup));
        write_text(backup_path(list_path(), 1), *backup);
      } else {
        write_text(list_path(), damage.text);
        if (backup)
          write_text(backup_path(list_path(), 0), *backup);
      }

      std::string told; // the notices, for the failures' messages
      auto check = [&](const DownloadList& list, std::string_view when) {
        SCOPED_TRACE(when);
        for (std::size_t i = 0; i < downloads.size(); ++i) {
          const model::Item& item = whole.items[i];
          if (intact(downloads[i], damage)) {
            EXPECT_TRUE(has_item(list, item)) << "download " << item.id << " is intact";
          } else if (older && !(damage.harm == Harm::removed && damage.path == downloads[i].path) &&
                     std::ranges::any_of(older->items, [&](const auto& o) { return o.id == item.id; })) {
            // (A download taken out of the list whole is one the user removed.)
            EXPECT_TRUE(has_id(list, item.id)) << "download " << item.id << " is whole in the backup";
          }
        }
        // A download damaged in one of its fields is still told by its id
        // or its address: the one removed beside it is not taken for it.
        const auto told_by_a_field = [&](const Guarded& download) {
          return intact(download, damage) ||
                 (damage.harm != Harm::cut && within(damage.path, download.path) &&
                  damage.path.size() > download.path.size());
        };
        if (older && told_by_a_field(downloads[0]) && told_by_a_field(downloads[1])) {
          EXPECT_FALSE(has_id(list, k_removed_id)) << "the download removed since the backup stays removed\n"
                                                   << told;
        }
        // A setting that does not read is the backup's, which holds it whole
        // (the backup's other settings are the file's). A text in place of
        // a null reads as a value.
        if (older && damage.path.size() == 2 && *damage.path.front().key == "settings" &&
            !node_at(const_cast<Json&>(root), damage.path).is_null() && damage.harm != Harm::twice &&
            damage.harm != Harm::removed && damage.harm != Harm::cut) {
          settings::Settings expected = whole.settings;
          settings::Settings backup_settings = older->settings;
          ASSERT_TRUE(settings::take_setting(expected, backup_settings, *damage.path.back().key));
          EXPECT_TRUE(list.settings == expected) << "the setting is taken from the backup\n" << told;
        }
        // The entries that stand whole are there in the file's order; one
        // damaged is the backup's where the fields that tell it still read;
        // one removed since the backup stays removed unless the damage took
        // the whole list or cut the file before its end.
        const auto untouched = [&](const Path& list_path) {
          return !within(list_path, damage.path) &&
                 (damage.harm != Harm::cut || damage.cut_at >= end_of(list_path));
        };
        auto check_entries = [&](std::string_view what, const auto& now, const auto& was,
                                 const std::vector<Guarded>& guarded, const std::vector<Step>& telling,
                                 const auto& older_entries, const auto& same, const auto& removed) {
          std::ptrdiff_t last = -1;
          for (std::size_t i = 0; i < guarded.size(); ++i) {
            const auto found = std::ranges::find(now, was[i]);
            if (intact(guarded[i], damage)) {
              EXPECT_NE(found, now.end()) << what << " " << i << " is intact\n" << told;
              if (found != now.end()) {
                EXPECT_GT(found - now.begin(), last) << what << " " << i << " keeps its place";
                last = found - now.begin();
              }
              continue;
            }
            const auto fields = fields_of(guarded[i], telling);
            const bool told_apart =
                std::ranges::all_of(fields, [&](const Guarded& field) { return intact(field, damage); });
            const bool held_older =
                older && std::ranges::any_of(older_entries, [&](const auto& e) { return same(e, was[i]); });
            if (told_apart && held_older &&
                !(damage.harm == Harm::removed && damage.path == guarded[i].path)) {
              EXPECT_TRUE(std::ranges::any_of(now, [&](const auto& e) { return same(e, was[i]); }))
                  << what << " " << i << " is told by what still reads, and the backup holds it\n"
                  << told;
            }
          }
          if (older && !guarded.empty()) {
            Path list_path = guarded.front().path;
            list_path.pop_back();
            if (untouched(list_path)) {
              EXPECT_FALSE(std::ranges::any_of(now, [&](const auto& e) { return same(e, removed); }))
                  << "the " << what << " removed since the backup stays removed\n"
                  << told;
            }
          }
        };
        const auto same_login = [](const settings::SiteLogin& a, const settings::SiteLogin& b) {
          return a.site == b.site && a.user == b.user;
        };
        const auto same_id = [](const auto& a, const auto& b) { return a.id == b.id; };
        const settings::Settings none;
        const settings::Settings& backup_settings = older ? older->settings : none;
        check_entries("sign-in", list.settings.site_logins, whole.settings.site_logins, logins,
                      {{std::nullopt, 0}, {std::nullopt, 1}}, backup_settings.site_logins, same_login,
                      k_removed_login);
        check_entries("account", list.settings.debrid_accounts, whole.settings.debrid_accounts, accounts,
                      {{"id", 0}}, backup_settings.debrid_accounts, same_id, k_removed_account);
        check_entries("category", list.settings.custom_categories, whole.settings.custom_categories,
                      categories, {{"id", 0}}, backup_settings.custom_categories, same_id,
                      k_removed_category);
        // Downloads and queues keep the file's order.
        std::ptrdiff_t last_download = -1;
        for (std::size_t i = 0; i < downloads.size(); ++i) {
          const auto found = std::ranges::find(list.items, whole.items[i]);
          if (intact(downloads[i], damage) && found != list.items.end()) {
            EXPECT_GT(found - list.items.begin(), last_download) << "download " << i << " keeps its place";
            last_download = found - list.items.begin();
          }
        }
        if (older && untouched({{"queues", 0}})) {
          EXPECT_FALSE(
              std::ranges::any_of(list.queues, [](const auto& q) { return q.name == k_removed_queue; }))
              << "the queue deleted since the backup stays deleted\n"
              << told;
        }
        std::ptrdiff_t last_queue = -1;
        for (std::size_t i = 0; i < queues.size(); ++i)
          if (intact(queues[i], damage)) {
            const model::Queue& queue = whole.queues[i];
            const auto found = std::ranges::find_if(list.queues, [&](const model::Queue& q) {
              return q.name == queue.name && q.items == queue.items && q.sync == queue.sync;
            });
            EXPECT_NE(found, list.queues.end()) << "queue " << queue.name << " is intact";
            if (found != list.queues.end()) {
              EXPECT_GT(found - list.queues.begin(), last_queue)
                  << "queue " << queue.name << " keeps its place";
              last_queue = found - list.queues.begin();
            }
          }
      };

      const bool backup_whole = damage_in_backup(source) && [&] {
        auto read = read_list_keeping_items(std::string_view(damage.text));
        return read && read->whole();
      }();
      auto [list, notes] = load_list_noting(list_path(), k_damage_now);
      for (const LoadNote& note : notes)
        told += note_text(note, Language::english) + "\n";
      check(list, "at the start from the damaged file");
      if (alone) {
        const auto queue_names = [](const DownloadList& l) {
          std::vector<std::string> out;
          for (const auto& queue : l.queues)
            out.push_back(queue.name + std::to_string(queue.items.size()));
          return out;
        };
        const bool from_backup = alone->items != list.items || !(alone->settings == list.settings) ||
                                 queue_names(*alone) != queue_names(list);
        if (from_backup) {
          EXPECT_TRUE(told.find(backup_path(list_path(), 0).string()) != std::string::npos ||
                      told.find(backup_path(list_path(), 1).string()) != std::string::npos)
              << "what came from a backup is told, naming it:\n"
              << told;
        }
      }
      if (damage_in_backup(source) && !backup_whole) {
        // Nothing may be saved over what only the damaged backup holds.
        fs::path aside = backup_path(list_path(), 0);
        aside += ".corrupt-" + std::to_string(k_damage_now) + ".bak";
        EXPECT_EQ(read_text(aside), damage.text) << "the damaged backup is copied aside";
        EXPECT_TRUE(std::ranges::any_of(notes, [](const LoadNote& note) {
          return note.trouble == ListTrouble::backup_damaged;
        })) << "the damaged backup is told";
      }
      if (source == Source::backup_file_folder) {
        // Nothing can be saved in a folder's place: the next start finds
        // the same copies and makes the same list of them.
        detail::forget_unreadable_lists();
        check(load_list_noting(list_path(), k_damage_now).list, "at the next start");
      } else {
        save(list);
        detail::forget_unreadable_lists();
        check(load_list_noting(list_path(), k_damage_now).list, "at the next start, after a save");
      }
      if (testing::Test::HasFailure())
        return; // one row's trace is enough to read
    }
  }
  EXPECT_GT(rows, 50u);
}

// A region, with an older backup beside or not, and one of the shards its
// rows are dealt into.
using TablePart = std::tuple<Region, Source, std::size_t>;

class ListDamageTable : public ListDamage, public testing::WithParamInterface<TablePart> {};

std::string table_part_name(const testing::TestParamInfo<TablePart>& info) {
  const char* names[] = {"Downloads", "Settings", "TheRest"};
  const char* sources[] = {"Alone",
                           "WithAnOlderBackup",
                           "InTheBackupWithoutTheFile",
                           "InTheBackupBesideAnEmptyFile",
                           "WithABackupDamagedElsewhere",
                           "InTheBackupBesideAnEmptyArray",
                           "InTheBackupBesideAFolder",
                           "BehindNulsWithAnOlderBackup"};
  return std::string(names[static_cast<int>(std::get<0>(info.param))]) +
         sources[static_cast<int>(std::get<1>(info.param))] + std::to_string(std::get<2>(info.param));
}

TEST_P(ListDamageTable, EachDamageCostsOnlyWhatItTouches) {
  const auto [region, source, shard] = GetParam();
  settings_.custom_categories.push_back({k_added_category, "Scores", "mscz", std::nullopt});
  const std::string text = written(items_, items_.size() + 1);
  std::optional<std::string> backup;
  if (source != Source::file_alone)
    backup = older_text(true);
  walk_the_table(
      region, shard, source, text, backup, [this] { fresh_folder(); }, [this] { return list(); },
      [this](const DownloadList& list) { save(list); });
}

INSTANTIATE_TEST_SUITE_P(
    Regions, ListDamageTable,
    testing::Combine(testing::Values(Region::downloads, Region::settings, Region::the_rest),
                     testing::Values(Source::file_alone, Source::file_with_backup,
                                     Source::backup_file_missing, Source::backup_file_empty,
                                     Source::file_with_damaged_backup, Source::backup_file_array,
                                     Source::backup_file_folder, Source::file_behind_nuls),
                     testing::Range<std::size_t>(0, k_shards)),
    table_part_name);

// The cases as a user met them, with what the notice says.
TEST_F(ListDamage, TheNoticeSaysWhatCameFromWhere) {
  const std::string text = written(items_, items_.size() + 1);
  const Json root = Json::parse(text);
  struct Case {
    const char* name;
    std::function<std::string()> damaged;
    bool backup;
    std::size_t listed;
    std::vector<std::string> told; // in the notices' text
    std::function<void(const DownloadList&)> also = {};
    // The backup's file as an older version wrote it, without some keys: what
    // it lacks is not the backup's to give.
    std::function<void(Json&)> older = {};
    std::vector<std::string> untold = {}; // not in the notices' text
  };
  auto with = [&](const Path& path, std::string_view value) { return replaced(root, path, value); };
  const Case cases[] = {
      {"queues of the wrong type",
       [&] {
         return with({{"queues", 0}}, "7");
       },
       false,
       items_.size(),
       {"(queues: invalid type", "Back at their defaults, or without what did not read: queues."}},
      {"a queue's count as text",
       [&] {
         return with({{"queues", 0}, {std::nullopt, 2}, {"files_at_once", 0}}, "\"2\"");
       },
       false,
       items_.size(),
       {"queue 3:", "queues"}},
      {"next_id as text",
       [&] {
         return with({{"next_id", 0}}, "\"32\"");
       },
       false,
       items_.size(),
       {"next_id"}},
      {"next_id below zero",
       [&] {
         return with({{"next_id", 0}}, "-1");
       },
       true,
       items_.size(),
       {"next_id"}},
      {"version as text",
       [&] {
         return with({{"version", 0}}, "\"2\"");
       },
       false,
       items_.size(),
       {"version"}},
      {"version written twice",
       [&] {
         return with({{"version", 0}}, "2, \"version\": 2");
       },
       false,
       items_.size(),
       {"duplicate field `version`", "Given twice, their first values kept: version."},
       {},
       {},
       {"Back at their defaults"}},
      {"queues of the wrong type, a backup beside",
       [&] {
         return with({{"queues", 0}}, "7");
       },
       true,
       items_.size(),
       {"Taken from the backup", "queues"}},
      {"one download's progress as text, a backup beside",
       [&] {
         return with({{"items", 0}, {std::nullopt, 3}, {"downloaded", 0}}, "\"zero\"");
       },
       true,
       items_.size(),
       {"One download in the list", "One of them is taken whole from the backup"}},
      {"one sign-in's password a number",
       [&] {
         return with({{"settings", 0}, {"site_logins", 0}, {std::nullopt, 0}, {std::nullopt, 2}}, "5");
       },
       false,
       items_.size(),
       {"site_logins: entry 1:"}},
      {"one setting of the wrong type, a backup beside",
       [&] {
         return with({{"settings", 0}, {"max_connections", 0}}, "\"7\"");
       },
       true,
       items_.size(),
       {"The setting max_connections in the download list", "it is taken from the backup"},
       [](const DownloadList& list) { EXPECT_EQ(list.settings.max_connections, 7u); }},
      {"one setting of the wrong type, no backup",
       [&] {
         return with({{"settings", 0}, {"max_connections", 0}}, "\"7\"");
       },
       false,
       items_.size(),
       {"is back at its default"},
       [](const DownloadList& list) {
         EXPECT_EQ(list.settings.max_connections, settings::defaults().max_connections);
       }},
      {"two settings of the wrong type, a backup beside",
       [&] {
         Json damaged = root;
         damaged["settings"]["max_connections"] = "7";
         damaged["settings"]["custom_categories"] = 17;
         return pretty(damaged);
       },
       true,
       items_.size(),
       {"Some settings", "Taken from the backup", "max_connections, custom_categories"},
       [this](const DownloadList& list) {
         EXPECT_EQ(list.settings.max_connections, 7u);
         EXPECT_EQ(list.settings.custom_categories, settings_.custom_categories);
       }},
      {"a setting given twice, a backup beside",
       [&] {
         return with({{"settings", 0}, {"max_connections", 0}}, "9, \"max_connections\": 3");
       },
       true,
       items_.size(),
       {"duplicate field `max_connections`", "its first value is kept"},
       [](const DownloadList& list) {
         EXPECT_EQ(list.settings.max_connections, 9u) << "the first value stands";
       }},
      {"a control byte in an early setting, no backup",
       [&] {
         return with({{"settings", 0}, {"theme", 0}}, "\"ore\x01ssa\"");
       },
       false,
       items_.size(),
       {"Some of its settings were damaged: those that read whole are kept, and the others are back at "
        "their defaults.",
        "Its queues are kept."},
       [this](const DownloadList& list) {
         EXPECT_EQ(list.settings.theme, settings::defaults().theme) << "the one damaged";
         EXPECT_EQ(list.settings.max_connections, 7u);
         EXPECT_EQ(list.settings.site_logins, settings_.site_logins) << "the later ones, as they were";
         EXPECT_EQ(list.settings.debrid_accounts, settings_.debrid_accounts);
         EXPECT_EQ(list.settings.custom_categories, settings_.custom_categories);
       },
       {},
       {"cut short"}},
      {"a control byte in one sign-in's password, no backup",
       [&] {
         return with({{"settings", 0}, {"site_logins", 0}, {std::nullopt, 0}, {std::nullopt, 2}},
                     "\"ann\x02s\"");
       },
       false,
       items_.size(),
       {"Some of its settings were damaged"},
       [this](const DownloadList& list) {
         ASSERT_EQ(list.settings.site_logins.size(), 1u) << "the other sign-in";
         EXPECT_EQ(list.settings.site_logins[0], settings_.site_logins[1]);
         EXPECT_EQ(list.settings.debrid_accounts, settings_.debrid_accounts);
       }},
      {"a doubled comma in the first queue, no backup",
       [&] {
         std::string damaged = text;
         const std::size_t at = damaged.find("\"files_at_once\"", damaged.find("\"queues\""));
         damaged.insert(damaged.find(',', at), ",");
         return damaged;
       },
       false,
       items_.size(),
       {"Some of its queues were damaged: those that read whole are kept; the others are lost."},
       [](const DownloadList& list) {
         EXPECT_TRUE(std::ranges::any_of(list.queues, [](const model::Queue& q) {
           return q.name == "Nightly" && q.items == std::vector<std::uint64_t>{2, 5};
         })) << "the queue after the damage";
       }},
      {"one download's progress past what JSON reads, no backup",
       [&] {
         return with({{"items", 0}, {std::nullopt, 3}, {"downloaded", 0}}, "1e400");
       },
       false,
       items_.size() - 1,
       {"The 8 downloads of it that read whole are kept."}},
      {"a lone surrogate in one download's name, a backup beside",
       [&] {
         return with({{"items", 0}, {std::nullopt, 3}, {"file_name", 0}}, "\"x\\ud800\"");
       },
       true,
       items_.size(),
       {"One download the damage cost is taken from the backup"}},
      {"nesting 129 deep in a key of its own",
       [&] {
         std::string damaged = text;
         damaged.insert(damaged.find("\n  \"next_id\""),
                        "\n  \"extra\": " + std::string(129, '[') + std::string(129, ']') + ",");
         return damaged;
       },
       false,
       items_.size(),
       {"All its 9 downloads are kept.", "Its settings are kept.", "Its queues are kept."}},
      {"the file cut inside its logins, no backup",
       [&] { return text.substr(0, text.find("\"bob\"") + 3); },
       false,
       items_.size(),
       {"Its settings were cut short: those that read whole are kept, and the others are back at their "
        "defaults.",
        "Its queues were damaged: the two built-in queues take their place."},
       [this](const DownloadList& list) {
         EXPECT_EQ(list.settings.max_connections, 7u) << "before the cut";
         EXPECT_EQ(list.settings.custom_categories, settings::defaults().custom_categories)
             << "after the cut";
         ASSERT_EQ(list.settings.site_logins.size(), 1u) << "the whole one before the cut";
         EXPECT_EQ(list.settings.site_logins[0].user, "ann");
         EXPECT_TRUE(list.settings.debrid_accounts.empty()) << "after the cut";
       }},
      {"the file cut inside its logins, a backup beside",
       [&] { return text.substr(0, text.find("\"bob\"") + 3); },
       true,
       items_.size(),
       {"Its settings were cut short: those that read whole are kept, and the others are taken from the "
        "backup"},
       [this](const DownloadList& list) {
         EXPECT_EQ(list.settings.max_connections, 7u);
         EXPECT_EQ(list.settings.custom_categories, settings_.custom_categories) << "the backup's";
         EXPECT_EQ(list.settings.site_logins, settings_.site_logins) << "the backup's, whole";
         EXPECT_EQ(list.settings.debrid_accounts, settings_.debrid_accounts) << "the backup's";
       }},
      {"the file cut inside its last queue, no backup",
       [&] { return text.substr(0, text.find("\"Nightly\"") + 4); },
       false,
       items_.size(),
       {"Its settings are kept.", "Its queues were cut short: those that read whole are kept; the others are "
                                  "lost."},
       [](const DownloadList& list) {
         EXPECT_EQ(list.queues.size(), 2u);
         EXPECT_EQ(list.settings.site_logins.size(), 2u);
       }},
      {"the file cut inside its last queue, a backup beside",
       [&] { return text.substr(0, text.find("\"Nightly\"") + 4); },
       true,
       items_.size(),
       {"Its queues were cut short: those that read whole are kept, and the others are taken from the "
        "backup"},
       [](const DownloadList& list) {
         ASSERT_EQ(list.queues.size(), 3u);
         EXPECT_EQ(list.queues[2].name, "Nightly");
         EXPECT_EQ(list.queues[2].items, (std::vector<std::uint64_t>{2, 5}));
       }},
      {"one account's id as text",
       [&] {
         return with({{"settings", 0}, {"debrid_accounts", 0}, {std::nullopt, 0}, {"id", 0}}, "\"5\"");
       },
       false,
       items_.size(),
       {"debrid_accounts: entry 1:"}},
      {"one setting of the wrong type, a backup without it",
       [&] {
         return with({{"settings", 0}, {"max_connections", 0}}, "\"7\"");
       },
       true,
       items_.size(),
       {"The setting max_connections in the download list", "is back at its default"},
       [](const DownloadList& list) {
         EXPECT_EQ(list.settings.max_connections, settings::defaults().max_connections);
       },
       [](Json& older) { older["settings"].erase("max_connections"); },
       {"taken from the backup"}},
      {"two settings of the wrong type, a backup holding one of them",
       [&] {
         Json damaged = root;
         damaged["settings"]["max_connections"] = "7";
         damaged["settings"]["custom_categories"] = 17;
         return pretty(damaged);
       },
       true,
       items_.size(),
       {"Taken from the backup", ": max_connections.", "Back at their defaults: custom_categories."},
       [](const DownloadList& list) {
         EXPECT_EQ(list.settings.max_connections, 7u);
         EXPECT_EQ(list.settings.custom_categories, settings::defaults().custom_categories);
       },
       [](Json& older) { older["settings"].erase("custom_categories"); }},
      {"the settings of the wrong type, a backup with them",
       [&] {
         return with({{"settings", 0}}, "7");
       },
       true,
       items_.size(),
       {"Taken from the backup", ": settings."},
       [](const DownloadList& list) { EXPECT_EQ(list.settings.max_connections, 7u); }},
      {"the settings of the wrong type, a backup without them",
       [&] {
         return with({{"settings", 0}}, "7");
       },
       true,
       items_.size(),
       {"Back at their defaults, or without what did not read: settings."},
       [](const DownloadList& list) {
         EXPECT_EQ(list.settings.max_connections, settings::defaults().max_connections);
       },
       [](Json& older) { older.erase("settings"); },
       {"Taken from the backup"}},
      {"queues of the wrong type, a backup without them",
       [&] {
         return with({{"queues", 0}}, "7");
       },
       true,
       items_.size(),
       {"Back at their defaults, or without what did not read: queues."},
       [](const DownloadList& list) { EXPECT_EQ(list.queues.size(), 2u) << "the built-in two"; },
       [](Json& older) { older.erase("queues"); },
       {"Taken from the backup"}},
      {"the columns of the wrong type, a backup with them",
       [&] {
         return with({{"columns", 0}}, "7");
       },
       true,
       items_.size(),
       {"Taken from the backup", ": columns."},
       [](const DownloadList& list) { EXPECT_TRUE(list.columns); }},
      {"the columns of the wrong type, a backup without them",
       [&] {
         return with({{"columns", 0}}, "7");
       },
       true,
       items_.size(),
       {"Back at their defaults, or without what did not read: columns."},
       [](const DownloadList& list) { EXPECT_FALSE(list.columns); },
       [](Json& older) { older.erase("columns"); },
       {"Taken from the backup"}},
      {"the file cut inside its logins, a backup without some settings",
       [&] { return text.substr(0, text.find("\"bob\"") + 3); },
       true,
       items_.size(),
       {"the others are taken from the backup", "where it holds them, and the rest are back at their "
                                                "defaults."},
       [this](const DownloadList& list) {
         EXPECT_EQ(list.settings.custom_categories, settings::defaults().custom_categories)
             << "not in the backup";
         EXPECT_EQ(list.settings.site_logins, settings_.site_logins) << "the backup's, whole";
       },
       [](Json& older) { older["settings"].erase("custom_categories"); }},
      {"the file cut inside its logins, a backup without settings",
       [&] { return text.substr(0, text.find("\"bob\"") + 3); },
       true,
       items_.size(),
       {"Its settings were cut short: those that read whole are kept, and the others are back at their "
        "defaults."},
       [](const DownloadList& list) {
         EXPECT_EQ(list.settings.max_connections, 7u) << "before the cut";
         EXPECT_EQ(list.settings.site_logins.size(), 1u) << "the whole one before the cut";
       },
       [](Json& older) { older.erase("settings"); },
       {"settings are taken from the backup", "others are taken from the backup"}},
      {"the file cut inside its last queue, a backup without queues",
       [&] { return text.substr(0, text.find("\"Nightly\"") + 4); },
       true,
       items_.size(),
       {"Its queues were cut short: those that read whole are kept; the others are lost."},
       [](const DownloadList& list) { EXPECT_EQ(list.queues.size(), 2u); },
       [](Json& older) { older.erase("queues"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    write_text(list(), c.damaged());
    if (c.backup) {
      std::string older = older_text();
      if (c.older) {
        Json changed = Json::parse(older);
        c.older(changed);
        older = pretty(changed);
      }
      write_text(backup_path(list(), 0), older);
    }
    auto [loaded, notes] = load_list_noting(list(), k_damage_now);
    EXPECT_EQ(loaded.items.size(), c.listed);
    if (c.also)
      c.also(loaded);
    std::string told;
    for (const LoadNote& note : notes)
      told += note_text(note, Language::english) + "\n";
    for (const std::string& part : c.told)
      EXPECT_NE(told.find(part), std::string::npos) << told;
    for (const std::string& part : c.untold)
      EXPECT_EQ(told.find(part), std::string::npos) << told;
    EXPECT_TRUE(fs::exists(corrupt_path(list(), k_damage_now))) << "the damaged file stays aside";
    EXPECT_EQ(read_text(corrupt_path(list(), k_damage_now)), c.damaged());
    // The next start reads what the save wrote, every download in it.
    save(loaded);
    detail::forget_unreadable_lists();
    auto again = load_list_noting(list(), k_damage_now);
    EXPECT_EQ(again.list.items.size(), c.listed);
    EXPECT_TRUE(again.notes.empty());
    EXPECT_GT(again.list.next_id, items_.size());
    if (std::string_view(c.name).find("sign-in") != std::string_view::npos) {
      ASSERT_EQ(again.list.settings.site_logins.size(), 1u);
      EXPECT_EQ(again.list.settings.site_logins[0].password, "bob's secret");
    }
  }
}

// A list of 29 (two removed since the backup) cut inside its last download,
// beside a backup of 31: the run starts with the 29, the last from the
// backup, and the two removed stay removed.
TEST_F(ListDamage, ARebuildTakesOnlyWhatTheDamageCost) {
  std::vector<model::Item> all;
  for (std::uint64_t id = 1; id <= 31; ++id) {
    model::Item& item = all.emplace_back();
    item.id = id;
    item.url = fmt::format("http://127.0.0.1:8080/{}.bin", id);
    item.file_name = fmt::format("{}.bin", id);
    item.dest = dir_ / "downloads" / item.file_name;
    item.status = model::DownloadStatus::stopped;
  }
  const std::string older = written(all, 32);
  std::vector<model::Item> now = all;
  std::erase_if(now, [](const model::Item& item) { return item.id == 10 || item.id == 20; });
  const std::string text = written(now, 32);
  const std::size_t last = text.rfind("\"id\": 31");
  ASSERT_NE(last, std::string::npos);
  fresh_folder();
  write_text(list(), text.substr(0, last + 4));
  write_text(backup_path(list(), 0), older);

  auto [loaded, notes] = load_list_noting(list(), k_damage_now);
  std::vector<std::uint64_t> ids;
  for (const auto& item : loaded.items)
    ids.push_back(item.id);
  std::vector<std::uint64_t> expected;
  for (const auto& item : now)
    expected.push_back(item.id);
  EXPECT_EQ(ids, expected);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].items_from_backup, 1u);
  EXPECT_NE(
      note_text(notes[0], Language::english).find("One download the damage cost is taken from the backup"),
      std::string::npos);
}

} // namespace
} // namespace tov::store::test

namespace tov::store::test {
namespace {

// A list file that holds no list (gone, empty, a folder, without the members
// that hold its downloads, behind bytes a crash left) beside a whole backup:
// every value the backup holds is there at the start and after a save and a
// fresh start, and the notice says where it came from.
TEST_F(ListDamage, AFileThatHoldsNoListGivesWayToTheBackupValueByValue) {
  const std::string text = written(items_, items_.size() + 1);
  fresh_folder();
  write_text(list(), text);
  const DownloadList whole = load_list_noting(list(), k_damage_now).list;
  struct Case {
    const char* name;
    std::function<void()> make;
    bool backup;                   // the whole list is in downloads.json.bak
    std::vector<std::string> told; // in the notices' text
  };
  const Case cases[] = {
      {"the file gone", [] {}, true, {"is missing", "taken from the backup"}},
      {"the file empty", [&] { write_text(list(), ""); }, true, {"taken from the backup"}},
      {"the file an empty object", [&] { write_text(list(), "{}"); }, true, {"Taken from the backup"}},
      {"the file an empty array", [&] { write_text(list(), "[]"); }, true, {"Taken from the backup"}},
      {"the file without its downloads",
       [&] { write_text(list(), R"({"next_id": 8})"); },
       true,
       {"Taken from the backup", "settings", "queues", "columns"}},
      {"the file a folder", [&] { fs::create_directories(list()); }, true, {"it is a folder"}},
      {"NULs before the first brace, no backup",
       [&] { write_text(list(), std::string(4096, '\0') + text); },
       false,
       {"All its 9 downloads are kept", "Its settings are kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    c.make();
    if (c.backup)
      write_text(backup_path(list(), 0), text);
    auto check = [&](const DownloadList& list, std::string_view when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(list.items, whole.items);
      EXPECT_TRUE(list.settings == whole.settings);
      EXPECT_EQ(list.queues.size(), whole.queues.size());
      for (std::size_t i = 0; i < std::min(list.queues.size(), whole.queues.size()); ++i) {
        EXPECT_EQ(list.queues[i].name, whole.queues[i].name);
        EXPECT_EQ(list.queues[i].items, whole.queues[i].items);
      }
      EXPECT_EQ(list.columns, whole.columns);
      EXPECT_GE(list.next_id, whole.next_id);
    };
    auto [loaded, notes] = load_list_noting(list(), k_damage_now);
    check(loaded, "at the start");
    std::string told;
    for (const LoadNote& note : notes)
      told += note_text(note, Language::english) + "\n";
    for (const std::string& part : c.told)
      EXPECT_NE(told.find(part), std::string::npos) << told;
    if (fs::is_directory(list()))
      continue; // left alone for the run, and for the user to mend
    save(loaded);
    detail::forget_unreadable_lists();
    check(load_list_noting(list(), k_damage_now).list, "at the next start, after a save");
  }
}

// The newest backup damaged where the list file is gone: what reads in it is
// used, what does not comes from the older backup, the damaged one is copied
// aside before a save can write over it, and the notice says so.
TEST_F(ListDamage, ADamagedBackupGivesWhatReadsInItAndTheOlderOneTheRest) {
  const std::string text = written(items_, items_.size() + 1);
  const Json root = Json::parse(text);
  fresh_folder();
  write_text(list(), text);
  const DownloadList whole = load_list_noting(list(), k_damage_now).list;
  struct Case {
    const char* name;
    std::string damaged;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"one download's progress below zero",
       replaced(root, {{"items", 0}, {std::nullopt, 3}, {"downloaded", 0}}, "-1"),
       {"is missing", "downloads.json.bak of the download list is damaged", "Taken from the older backup",
        "one download"}},
      {"one setting as text",
       replaced(root, {{"settings", 0}, {"max_connections", 0}}, "\"3\""),
       {"is missing", "max_connections", "Taken from the older backup"}},
      {"one download's progress past what JSON reads",
       replaced(root, {{"items", 0}, {std::nullopt, 3}, {"downloaded", 0}}, "1e400"),
       {"is missing", "downloads.json.bak of the download list is damaged", "Taken from the older backup"}},
  };
  const fs::path aside = fs::path(backup_path(list(), 0)) +=
      ".corrupt-" + std::to_string(k_damage_now) + ".bak";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    write_text(backup_path(list(), 0), c.damaged);
    write_text(backup_path(list(), 1), older_text());
    auto [loaded, notes] = load_list_noting(list(), k_damage_now);
    std::string told;
    for (const LoadNote& note : notes)
      told += note_text(note, Language::english) + "\n";
    for (const std::string& part : c.told)
      EXPECT_NE(told.find(part), std::string::npos) << told;
    EXPECT_EQ(read_text(aside), c.damaged);
    auto check = [&](const DownloadList& list, std::string_view when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(list.items.size(), whole.items.size());
      for (std::size_t i = 0; i < whole.items.size(); ++i)
        if (i != 3) {
          EXPECT_TRUE(has_item(list, whole.items[i])) << "download " << whole.items[i].id;
        }
      EXPECT_TRUE(has_id(list, whole.items[3].id));
      EXPECT_FALSE(has_id(list, k_removed_id));
      EXPECT_EQ(list.settings.site_logins, whole.settings.site_logins);
      EXPECT_EQ(list.settings.max_connections, whole.settings.max_connections);
    };
    check(loaded, "at the start");
    // Saves of this run and the next write over the backups: the list and
    // the copy aside keep what they held.
    save(loaded);
    save(loaded);
    detail::forget_unreadable_lists();
    auto next = load_list_noting(list(), k_damage_now).list;
    check(next, "at the next start, after a save");
    save(next);
    save(next);
    EXPECT_EQ(read_text(aside), c.damaged);
  }
}

// The text of `root` with the value at each path replaced by its text.
std::string replaced_all(const Json& root, const std::vector<std::pair<Path, std::string>>& damages) {
  Json marked = root;
  for (std::size_t i = 0; i < damages.size(); ++i)
    node_at(marked, damages[i].first) = std::string(k_sentinel) + std::to_string(i);
  std::string text = pretty(marked);
  for (std::size_t i = 0; i < damages.size(); ++i) {
    const std::string token = "\"" + std::string(k_sentinel) + std::to_string(i) + "\"";
    text.replace(text.find(token), token.size(), damages[i].second);
  }
  return text;
}

// Damage in entries of several lists of the settings at once, of the kinds
// the JSON reader refuses outright and of those it reads: each list keeps
// the entries that stand whole, each damaged entry is the backup's where
// what tells it still reads (a sign-in's site and user, an id) or, for a
// plain text, where the backup holds just that many entries between its
// neighbours; nothing removed since the backup comes back.
TEST_F(ListDamage, EveryDamagedListOfTheSettingsKeepsItsWholeEntries) {
  settings_.custom_categories.push_back({k_added_category, "Scores", "mscz", std::nullopt});
  settings_.url_history = {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", "http://127.0.0.1:8080/c"};
  settings_.folder_history = {"/srv/one", "/srv/two"};
  const std::string text = written(items_, items_.size() + 1);
  const Json root = Json::parse(text);
  fresh_folder();
  write_text(list(), text);
  const DownloadList whole = load_list_noting(list(), k_damage_now).list;
  // An older save that holds a sign-in and an address since removed.
  settings::Settings older_settings = settings_;
  older_settings.site_logins.insert(older_settings.site_logins.begin() + 1, k_removed_login);
  older_settings.url_history.insert(older_settings.url_history.begin() + 1, "http://127.0.0.1:8080/gone");
  const std::string older_removed = written(items_, items_.size() + 1, older_settings, queues_);
  const Path login_user{{"settings", 0}, {"site_logins", 0}, {std::nullopt, 0}, {std::nullopt, 1}};
  const Path second_login_user{{"settings", 0}, {"site_logins", 0}, {std::nullopt, 1}, {std::nullopt, 1}};
  const Path category_name{{"settings", 0}, {"custom_categories", 0}, {std::nullopt, 0}, {"name", 0}};
  const Path category_id{{"settings", 0}, {"custom_categories", 0}, {std::nullopt, 0}, {"id", 0}};
  const Path second_url{{"settings", 0}, {"url_history", 0}, {std::nullopt, 1}};
  const Path first_folder{{"settings", 0}, {"folder_history", 0}, {std::nullopt, 0}};
  const Path account_user{{"settings", 0}, {"debrid_accounts", 0}, {std::nullopt, 0}, {"user", 0}};
  const std::string control = "\"a\x01nn\"", surrogate = "\"Pa\\ud800pers\"";
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  enum class Older : std::uint8_t { none, same, removed_since };
  struct Case {
    const char* name;
    std::vector<std::pair<Path, std::string>> damages;
    Older older;
    std::vector<std::string> logins; // by user
    std::vector<std::uint32_t> categories;
    std::vector<std::string> urls; // by their last letter
    std::vector<std::string> folders;
    std::size_t accounts;
    std::vector<std::string> told;
  };
  const std::vector<std::string> all_folders{"/srv/one", "/srv/two"};
  const Case cases[] = {
      {"a control byte in a sign-in, a lone surrogate in a category",
       {{login_user, control}, {category_name, surrogate}},
       Older::none,
       {"bob"},
       {k_added_category},
       {"a", "b", "c"},
       all_folders,
       1,
       {"Some of its settings were damaged", "back at their defaults"}},
      {"the same with the backup",
       {{login_user, control}, {category_name, surrogate}},
       Older::same,
       {"ann", "bob"},
       {40, k_added_category},
       {"a", "b", "c"},
       all_folders,
       1,
       {"Some of its settings were damaged", "taken from the backup"}},
      {"four lists, each with a fault the reader refuses",
       {{login_user, control}, {category_id, "1e400"}, {second_url, too_deep}, {account_user, surrogate}},
       Older::none,
       {"bob"},
       {k_added_category},
       {"a", "c"},
       all_folders,
       0,
       {"Some of its settings were damaged"}},
      {"the same with the backup",
       {{login_user, control}, {category_id, "1e400"}, {second_url, too_deep}, {account_user, surrogate}},
       Older::same,
       {"ann", "bob"},
       {40, k_added_category},
       {"a", "b", "c"},
       all_folders,
       1,
       {"Some of its settings were damaged", "taken from the backup"}},
      {"the same with a backup that holds entries since removed",
       {{login_user, control}, {category_id, "1e400"}, {second_url, too_deep}, {account_user, surrogate}},
       Older::removed_since,
       {"bob"},
       {40, k_added_category},
       {"a", "c"},
       all_folders,
       1,
       {"Some of its settings were damaged", "back at their defaults"}},
      {"two sign-ins one after the other, each with a control byte, with the backup",
       {{login_user, control}, {second_login_user, control}},
       Older::same,
       {"ann", "bob"},
       {40, k_added_category},
       {"a", "b", "c"},
       all_folders,
       1,
       {"Some of its settings were damaged", "taken from the backup"}},
      {"a history's entry of the wrong type, with the backup",
       {{second_url, "17"}, {first_folder, "false"}},
       Older::same,
       {"ann", "bob"},
       {40, k_added_category},
       {"a", "b", "c"},
       all_folders,
       1,
       {"Taken from the backup", "url_history", "folder_history"}},
      {"the same, the backup holding an address since removed there",
       {{second_url, "17"}},
       Older::removed_since,
       {"ann", "bob"},
       {40, k_added_category},
       {"a", "c"},
       all_folders,
       1,
       {"without what did not read: url_history"}},
      {"a history's entry of the wrong type, no backup",
       {{second_url, "17"}, {first_folder, "false"}},
       Older::none,
       {"ann", "bob"},
       {40, k_added_category},
       {"a", "c"},
       {"/srv/two"},
       1,
       {"without what did not read: url_history, folder_history"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_folder();
    const std::string damaged = replaced_all(root, c.damages);
    write_text(list(), damaged);
    if (c.older != Older::none)
      write_text(backup_path(list(), 0), c.older == Older::same ? text : older_removed);
    auto [loaded, notes] = load_list_noting(list(), k_damage_now);
    std::string told;
    for (const LoadNote& note : notes)
      told += note_text(note, Language::english) + "\n";
    for (const std::string& part : c.told)
      EXPECT_NE(told.find(part), std::string::npos) << part << " in:\n" << told;
    auto check = [&](const DownloadList& list, std::string_view when) {
      SCOPED_TRACE(when);
      std::vector<std::string> users, urls;
      for (const auto& login : list.settings.site_logins)
        users.push_back(login.user);
      EXPECT_EQ(users, c.logins) << told;
      std::vector<std::uint32_t> ids;
      for (const auto& category : list.settings.custom_categories)
        ids.push_back(category.id);
      EXPECT_EQ(ids, c.categories) << told;
      for (const auto& url : list.settings.url_history)
        urls.push_back(url.substr(url.rfind('/') + 1));
      EXPECT_EQ(urls, c.urls) << told;
      EXPECT_EQ(list.settings.folder_history, c.folders) << told;
      EXPECT_EQ(list.settings.debrid_accounts.size(), c.accounts) << told;
      if (c.accounts == 1 && !list.settings.debrid_accounts.empty()) {
        EXPECT_EQ(list.settings.debrid_accounts[0], whole.settings.debrid_accounts[0]);
      }
      EXPECT_EQ(list.settings.max_connections, 7u);
      EXPECT_EQ(list.items, whole.items);
      EXPECT_EQ(list.queues.size(), whole.queues.size());
    };
    check(loaded, "at the start");
    save(loaded);
    detail::forget_unreadable_lists();
    check(load_list_noting(list(), k_damage_now).list, "at the next start, after a save");
  }
}

} // namespace
} // namespace tov::store::test
