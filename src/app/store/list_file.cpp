#include "app/store/list_file.hpp"

#include <mutex>
#include <set>
#include <utility>

#include "app/secrets/sign_in_store.hpp"
#include "app/store/list_read.hpp"
#include "base/log.hpp"
#include "ipc/datadir.hpp"

namespace tov::store {
namespace {

// The items of the file, and the ones that did not read.
struct ItemsRead {
  std::vector<model::Item> items;
  std::vector<SkippedItem> skipped;
};

struct ItemsCodec {
  static json::Result<ItemsRead> read(json::Reader& reader) {
    TRY(reader.begin_array("a sequence"));
    ItemsRead out;
    for (std::size_t index = 0; TRY(reader.next_element()); ++index) {
      json::Reader trial = reader;
      auto item = json::read_from<model::Item>(trial);
      if (item) {
        reader = trial;
        out.items.push_back(std::move(*item));
        continue;
      }
      // NOTE: a text that breaks off inside cannot be skipped: the whole
      // file is then unreadable, as it is without items.
      TRY(reader.skip_value());
      out.skipped.push_back({index, item.error().message()});
    }
    return out;
  }
  static void write(json::Writer&, const ItemsRead&) {}
};

// The reading order of the array form: version comes last there.
struct ListRecord {
  std::uint64_t next_id = 0;
  ItemsRead items;
  std::optional<model::Layout> columns;
  std::optional<model::Layout> workspace_columns;
  std::optional<settings::Settings> settings;
  std::vector<model::Queue> queues;
  std::uint32_t version = 0;
};

// An explicit null is not "missing": only a settings object or array reads.
struct SettingsCodec {
  static json::Result<std::optional<settings::Settings>> read(json::Reader& reader) {
    return json::read_from<settings::Settings>(reader);
  }
  static void write(json::Writer& writer, const std::optional<settings::Settings>& value) {
    if (value)
      json::write_to(writer, *value);
    else
      writer.null();
  }
};

std::mutex g_unreadable_mutex;
std::set<std::filesystem::path> g_unreadable;

// The items already named in the log as unsavable: a list is saved every
// few seconds, the warning is given once per item.
std::mutex g_unsavable_mutex;
std::set<std::uint64_t> g_unsavable;

void warn_unsavable(const model::Item& item, std::string_view reason) {
  {
    std::lock_guard lock(g_unsavable_mutex);
    if (!g_unsavable.insert(item.id).second)
      return;
  }
  log::logger("tolvane::store")
      ->warn("download {} cannot be saved ({}): it is left out of the list file and kept for this run",
             item.id, reason);
}

std::filesystem::path with_suffix(const std::filesystem::path& list_path, std::string_view suffix) {
  // The extension "json" is replaced: "downloads.json" -> "downloads.json.bak".
  std::filesystem::path out = list_path;
  out.replace_extension();
  out += ".json";
  out += std::string(suffix);
  return out;
}

json::Result<std::string> list_bytes(const ListView& list, const settings::Settings& saved,
                                     const std::set<const model::Item*>& left_out) {
  json::Writer writer(json::Style::pretty);
  writer.begin_object();
  writer.key("version");
  writer.integer(k_list_version);
  writer.key("next_id");
  writer.integer(list.next_id);
  writer.key("items");
  writer.begin_array();
  for (const auto& item : list.items)
    if (item.is_saved() && !left_out.contains(&item))
      json::write_to(writer, item);
  writer.end_array();
  for (auto [key, layout] :
       {std::pair{"columns", &list.columns}, {"workspace_columns", &list.workspace_columns}}) {
    writer.key(key);
    if (*layout)
      json::write_to(writer, **layout);
    else
      writer.null();
  }
  writer.key("settings");
  json::write_to(writer, saved);
  writer.key("queues");
  json::write_to(writer, list.queues);
  writer.end_object();
  return std::move(writer).finish();
}

} // namespace
} // namespace tov::store

template <> struct tov::json::Describe<tov::store::ListRecord> {
  using R = store::ListRecord;
  static constexpr std::string_view name = "ListFile";
  static constexpr auto fields = std::tuple{
      json::field("next_id", &R::next_id),
      json::field("items", &R::items).codec<store::ItemsCodec>(),
      json::field("columns", &R::columns).or_default(),
      json::field("workspace_columns", &R::workspace_columns).or_default(),
      json::field("settings", &R::settings).or_default().codec<store::SettingsCodec>(),
      json::field("queues", &R::queues).or_default(),
      json::field("version", &R::version).or_default(),
  };
};

namespace tov::store {

std::optional<std::filesystem::path> list_file_path() {
  auto dir = ipc::data_dir();
  if (!dir)
    return std::nullopt;
  return *dir / k_list_file_name;
}

std::filesystem::path backup_path(const std::filesystem::path& list_path, unsigned n) {
  return with_suffix(list_path, n == 0 ? std::string(".bak") : fmt::format(".{}.bak", n));
}

std::filesystem::path corrupt_path(const std::filesystem::path& list_path, std::int64_t unix_seconds) {
  return with_suffix(list_path, fmt::format(".corrupt-{}.bak", std::max<std::int64_t>(unix_seconds, 0)));
}

json::Result<ReadList> read_list_keeping_items(std::string_view bytes) {
  ListRecord record = TRY(json::read<ListRecord>(bytes));
  ReadList out;
  out.file.version = record.version;
  out.file.next_id = record.next_id;
  out.file.items = std::move(record.items.items);
  out.file.columns = std::move(record.columns);
  out.file.workspace_columns = std::move(record.workspace_columns);
  out.file.settings = record.settings ? std::move(*record.settings) : settings::defaults();
  out.file.queues = std::move(record.queues);
  out.skipped = std::move(record.items.skipped);
  return out;
}

json::Result<ListFile> read_list_file(std::string_view bytes) {
  ReadList read = TRY(read_list_keeping_items(bytes));
  if (!read.skipped.empty())
    return std::unexpected(json::Error(std::move(read.skipped.front().reason)));
  return std::move(read.file);
}

std::optional<ListFile> parse_list_file(std::string_view bytes) {
  auto read = read_list_file(bytes);
  if (!read)
    return std::nullopt;
  return std::move(*read);
}

std::expected<std::string, i18n::IoError> serialize_list(const std::filesystem::path& list_path,
                                                         const ListView& list) {
  if (is_unreadable(list_path))
    return std::unexpected(i18n::IoError(i18n::IoErrorKind::other, 0, std::string(k_refusal_text)));
  const settings::Settings saved = secrets::settings_for_saving(list.settings);
  // The copy already holds stored forms: they must pass unchanged.
  secrets::PassThrough pass;
  // NOTE: an item that cannot be written (a path holding a NUL byte) is left
  // out, with a warning the first time, so that one bad item never stops the
  // others being saved; it stays in the list for this run.
  auto bytes = list_bytes(list, saved, {});
  if (!bytes) {
    // Rare: only then is each item tried alone, to find the ones to leave out.
    std::set<const model::Item*> left_out;
    for (const auto& item : list.items)
      if (item.is_saved())
        if (auto alone = json::write(item, json::Style::compact); !alone) {
          warn_unsavable(item, alone.error().message());
          left_out.insert(&item);
        }
    if (!left_out.empty())
      bytes = list_bytes(list, saved, left_out);
  }
  if (!bytes)
    return std::unexpected(i18n::IoError(i18n::IoErrorKind::other, 0, bytes.error().message()));
  return std::move(*bytes);
}

void mark_unreadable(const std::filesystem::path& list_path) {
  std::lock_guard lock(g_unreadable_mutex);
  g_unreadable.insert(list_path);
}

bool is_unreadable(const std::filesystem::path& list_path) {
  std::lock_guard lock(g_unreadable_mutex);
  return g_unreadable.contains(list_path);
}

namespace detail {
void forget_unreadable_lists() {
  std::lock_guard lock(g_unreadable_mutex);
  g_unreadable.clear();
}
} // namespace detail

} // namespace tov::store
