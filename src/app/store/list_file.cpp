#include "app/store/list_file.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/secrets/sign_in_store.hpp"
#include "app/settings/entries_keeping.hpp"
#include "app/store/file_bytes.hpp"
#include "app/store/item_taker.hpp"
#include "app/store/list_read.hpp"
#include "app/store/list_room.hpp"
#include "app/store/queues.hpp"
#include "app/store/run_reader.hpp"
#include "base/json_scan.hpp"
#include "base/log.hpp"
#include "ipc/datadir.hpp"

namespace tov::store {
namespace {

struct ItemsCodec {
  static json::Result<ItemsRead> read(json::Reader& reader) {
    TRY(reader.begin_array("a sequence"));
    ItemsRead out;
    for (std::size_t index = 0; TRY(reader.next_element()); ++index) {
      json::Reader trial = reader;
      auto item = model::read_list_item(trial);
      if (item) {
        reader = trial;
        out.items.push_back(std::move(*item));
        continue;
      }
      // NOTE: a text that breaks off inside cannot be skipped: the whole
      // file is then unreadable, as it is without items.
      ElementKeys keys = element_keys(reader);
      out.skipped.push_back({index, item.error().message(), keys.id, std::move(keys.url)});
      TRY(reader.skip_value());
    }
    return out;
  }
  static void write(json::Writer&, const ItemsRead&) {}
};

// The settings as the loader reads them: a value that does not read costs
// that setting alone (see settings::read_settings_keeping). An explicit
// null is not "missing": only a settings object or array reads.
struct SettingsRead {
  std::optional<settings::Settings> settings;
  std::vector<settings::UnreadSetting> unread;
  std::vector<settings::LostEntry> lost; // entries of list settings left out
};

struct SettingsCodec {
  static json::Result<SettingsRead> read(json::Reader& reader) {
    SettingsRead out;
    out.settings = TRY(settings::read_settings_keeping(reader, out.unread, out.lost));
    return out;
  }
  static void write(json::Writer& writer, const SettingsRead& value) {
    if (value.settings)
      json::write_to(writer, *value.settings);
    else
      writer.null();
  }
};

// The reading order of the array form: version comes last there.
struct ListRecord {
  std::uint64_t next_id = 0;
  ItemsRead items;
  std::optional<model::Layout> columns;
  std::optional<model::Layout> workspace_columns;
  SettingsRead settings;
  std::vector<model::Queue> queues;
  std::uint32_t version = 0;
};

std::mutex g_unreadable_mutex;
std::set<std::filesystem::path> g_unreadable;
std::set<std::filesystem::path> g_held_backups;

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

// Where the items go in the frame the writer makes with none.
constexpr std::string_view k_no_items = "\"items\": []";

// The size of the list last written, for the room the next one takes.
std::atomic<std::size_t> g_last_size{0};

// Pretty text made one level deeper than it was written: `spaces` more
// after each line break (no string holds one).
void append_indented(std::string& out, std::string_view text, std::size_t spaces) {
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t line_end = text.find('\n', from);
    if (line_end == std::string_view::npos) {
      out.append(text.substr(from));
      return;
    }
    out.append(text.substr(from, line_end + 1 - from));
    out.append(spaces, ' ');
    from = line_end + 1;
  }
}

// Items are written a few dozen at a time, as an array whose elements are
// then moved to their place in the list; a batch that cannot be written is
// written item by item.
constexpr std::size_t k_batch = 64;

// The list's bytes as one writer would make them, each item written alone
// into room taken once: a large list is not copied as it grows, and an item
// that cannot be written costs no second writing of the rest.
json::Result<std::string> list_bytes(const ListView& list, const settings::Settings& saved) {
  json::Writer writer(json::Style::pretty);
  writer.begin_object();
  writer.key("version");
  writer.integer(k_list_version);
  writer.key("next_id");
  writer.integer(list.next_id);
  writer.key("items");
  writer.begin_array();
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
  write_queues(writer, list.queues);
  writer.end_object();
  const std::string frame = TRY(std::move(writer).finish());
  // Before "items" stand only two numbers: the first match is the place.
  const std::size_t open = frame.find(k_no_items) + k_no_items.size() - 1;

  std::string out;
  const std::size_t last = g_last_size.load(std::memory_order_relaxed);
  out.reserve(std::max(last + last / 8, frame.size() + 1024 * list.items.size()));
  out.append(frame, 0, open);
  bool first = true;
  std::vector<const model::Item*> batch;
  auto write_batch = [&] {
    json::Writer items(json::Style::pretty);
    items.begin_array();
    for (const model::Item* item : batch)
      json::write_to(items, *item);
    items.end_array();
    if (auto text = std::move(items).finish()) {
      // "[\n  A,\n  B\n]": the elements with the line breaks before them.
      if (!first)
        out += ',';
      append_indented(out, std::string_view(*text).substr(1, text->size() - 3), 2);
      first = false;
    } else {
      for (const model::Item* item : batch) {
        // NOTE: an item that cannot be written (a path holding a NUL byte)
        // is left out, with a warning the first time, so that one bad item
        // never stops the others being saved; it stays in the list for this
        // run.
        auto alone = json::write(*item, json::Style::pretty);
        if (!alone) {
          warn_unsavable(*item, alone.error().message());
          continue;
        }
        out.append(first ? "\n    " : ",\n    ");
        first = false;
        append_indented(out, *alone, 4);
      }
    }
    batch.clear();
  };
  for (const auto& item : list.items) {
    if (!item.is_saved())
      continue;
    batch.push_back(&item);
    if (batch.size() == k_batch)
      write_batch();
  }
  if (!batch.empty())
    write_batch();
  if (!first)
    out.append("\n  ");
  out.append(frame, open);
  g_last_size.store(out.size(), std::memory_order_relaxed);
  return out;
}

} // namespace
} // namespace tov::store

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

namespace {

// The "name" of the object at `reader` where it reads as a text.
std::optional<std::string> element_name(json::Reader reader) {
  if (reader.peek() != json::Next::object || !reader.begin_object("a queue"))
    return std::nullopt;
  while (true) {
    auto key = reader.next_key();
    if (!key || !*key)
      return std::nullopt;
    if (**key == "name") {
      auto name = reader.read_string();
      return name ? std::optional<std::string>(*name) : std::nullopt;
    }
    if (!reader.skip_value())
      return std::nullopt;
  }
}

// The list's queues, a queue that does not read left out and named.
json::Result<std::vector<model::Queue>> read_queues_keeping(json::Reader& reader,
                                                            std::vector<UnreadMember>& unread) {
  TRY(reader.begin_array("a sequence"));
  std::vector<model::Queue> queues;
  for (std::size_t index = 0; TRY(reader.next_element()); ++index) {
    json::Reader trial = reader;
    auto queue = json::read_from<model::Queue>(trial);
    if (queue) {
      reader = trial;
      queues.push_back(std::move(*queue));
      continue;
    }
    unread.push_back({"queues", fmt::format("queue {}: {}", index + 1, queue.error().message()), true, false,
                      queues.size(), element_name(reader)});
    TRY(reader.skip_value());
  }
  return queues;
}

// The settings the value at `reader` gives a value for, read or not; walked
// on a copy, so that a value that does not read is still counted as given.
std::bitset<settings::k_field_count> settings_given(json::Reader reader) {
  std::bitset<settings::k_field_count> given;
  auto walk = [&]() -> json::Result<void> {
    switch (reader.peek()) {
    case json::Next::object:
      TRY(reader.begin_object("struct Settings"));
      while (auto key = TRY(reader.next_key())) {
        if (const auto position = settings::settings_field_from_name(*key))
          given.set(*position - 1);
        TRY(reader.skip_value());
      }
      return {};
    case json::Next::array:
      TRY(reader.begin_array("struct Settings"));
      for (std::size_t i = 0; TRY(reader.next_element()); ++i) {
        if (i < settings::k_field_count)
          given.set(i);
        TRY(reader.skip_value());
      }
      return {};
    default:
      return {};
    }
  };
  // What stood before a fault of the text is counted; the fault itself is
  // the member's reader's to name.
  (void)walk();
  return given;
}

// One member's value into `out`; what its own entries lost goes to `unread`.
json::Result<void> read_member(std::size_t member, json::Reader& reader, ListRecord& out,
                               std::vector<UnreadMember>& unread) {
  switch (member) {
  case 0:
    out.next_id = TRY(json::Codec<std::uint64_t>::read(reader));
    return {};
  case 1:
    out.items = TRY(ItemsCodec::read(reader));
    return {};
  case 2:
    out.columns = TRY(json::Codec<std::optional<model::Layout>>::read(reader));
    return {};
  case 3:
    out.workspace_columns = TRY(json::Codec<std::optional<model::Layout>>::read(reader));
    return {};
  case 4:
    out.settings = TRY(SettingsCodec::read(reader));
    return {};
  case 5:
    out.queues = TRY(read_queues_keeping(reader, unread));
    return {};
  default:
    out.version = TRY(json::Codec<std::uint32_t>::read(reader));
    return {};
  }
}

// The list record, each member read on its own: a value that does not read
// (or a key given twice: the first value stands) costs that member alone,
// which keeps its default and is named. Only a text that is no object or
// array, or breaks, fails.
json::Result<ListRecord> read_record(json::Reader& reader, std::vector<UnreadMember>& unread,
                                     GivenKeys& given) {
  ListRecord out;
  std::array<bool, k_list_members.size()>& seen = given.members;
  auto one = [&](std::size_t member) -> json::Result<void> {
    const std::string key(k_list_members[member]);
    if (seen[member]) {
      // The first value stands whole: nothing of the member is lost.
      unread.push_back({key, fmt::format("duplicate field `{}`", key), true, true});
      return reader.skip_value();
    }
    seen[member] = true;
    if (member == k_settings_member)
      given.settings = settings_given(reader);
    json::Reader trial = reader;
    std::vector<UnreadMember> entries;
    ListRecord value;
    if (auto read = read_member(member, trial, value, entries); !read) {
      unread.push_back({key, read.error().message()});
      return reader.skip_value();
    }
    reader = trial;
    // Only the member read moves over.
    switch (member) {
    case 0:
      out.next_id = value.next_id;
      break;
    case 1:
      out.items = std::move(value.items);
      break;
    case 2:
      out.columns = std::move(value.columns);
      break;
    case 3:
      out.workspace_columns = std::move(value.workspace_columns);
      break;
    case 4:
      out.settings = std::move(value.settings);
      break;
    case 5:
      out.queues = std::move(value.queues);
      break;
    default:
      out.version = value.version;
      break;
    }
    for (auto& entry : entries)
      unread.push_back(std::move(entry));
    return {};
  };
  switch (reader.peek()) {
  case json::Next::object: {
    TRY(reader.begin_object("struct ListFile"));
    while (auto key = TRY(reader.next_key())) {
      const auto found = std::ranges::find(k_list_members, *key);
      if (found == k_list_members.end())
        TRY(reader.skip_value());
      else
        TRY(one(static_cast<std::size_t>(found - k_list_members.begin())));
    }
    break;
  }
  case json::Next::array: {
    TRY(reader.begin_array("struct ListFile"));
    std::size_t member = 0;
    for (; TRY(reader.next_element()); ++member) {
      if (member < k_list_members.size())
        TRY(one(member));
      else
        TRY(reader.skip_value());
    }
    break;
  }
  default:
    return std::unexpected(reader.invalid_type("struct ListFile"));
  }
  // The two members without a default.
  for (std::size_t member : {std::size_t{0}, k_items_member})
    if (!seen[member])
      unread.push_back(
          {std::string(k_list_members[member]), fmt::format("missing field `{}`", k_list_members[member])});
  // A version that is there but does not read is not an old file's: no
  // upgrade for it.
  if (std::ranges::any_of(unread, [](const auto& m) { return m.key == "version" && !m.entries; }))
    out.version = k_list_version;
  return out;
}

json::Result<ReadList> read_tape(const json::Tape& tape) {
  json::Reader reader(tape);
  ReadList out;
  ListRecord record = TRY(read_record(reader, out.unread_members, out.given));
  TRY(reader.finish());
  out.file.version = record.version;
  out.file.next_id = record.next_id;
  out.file.items = std::move(record.items.items);
  out.file.columns = std::move(record.columns);
  out.file.workspace_columns = std::move(record.workspace_columns);
  out.file.settings = record.settings.settings ? std::move(*record.settings.settings) : settings::defaults();
  out.unread_settings = std::move(record.settings.unread);
  for (const auto& entry : record.settings.lost)
    out.unread_members.push_back({entry.key, entry.reason, true});
  out.lost_entries = std::move(record.settings.lost);
  out.file.queues = std::move(record.queues);
  out.skipped = std::move(record.items.skipped);
  return out;
}

// The items of a list whose "items" was given twice: the scan hands out the
// elements of both, and only the first array's stand. The second's copies of
// downloads already listed are left out.
void drop_repeated_items(ReadList& read) {
  if (!read.member_unread("items"))
    return;
  std::set<std::pair<std::uint64_t, std::string>> listed;
  std::erase_if(read.file.items, [&](const model::Item& item) {
    return !listed.insert({item.id, item.url}).second;
  });
}

// The scan on a second thread, handing each element's tape over in batches,
// while this one reads the items from them: a few batches at most wait, and
// the tapes' room goes back to the scan to be used again. The items, the
// most of what is allocated, are made on the calling thread. Where no thread
// can be started, the scan runs here and the items are read as it goes.
class ItemPipeline {
public:
  using Scan = std::function<bool(const json::detail::ElementSink& sink)>;

  ItemPipeline(Keep keep, std::size_t expected) : taker_{keep, {}, 0} {
    if (keep == Keep::items)
      taker_.items.items.reserve(expected);
  }
  ItemPipeline(const ItemPipeline&) = delete;
  ItemPipeline& operator=(const ItemPipeline&) = delete;
  ~ItemPipeline() {
    if (scanner_.joinable())
      scanner_.join();
  }

  // Runs `scan` to its end; what it returned. What either thread throws (no
  // memory) is thrown here, once both have stopped.
  bool run(const Scan& scan) {
    try {
      scanner_ = std::thread([&] {
        bool scanned = false;
        try {
          scanned = scan([this](json::Tape& element) { take(element); });
          if (filling_used_ > 0)
            hand_over();
        } catch (...) {
          scan_failure_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        scanned_ = scanned;
        done_ = true;
        ready_.notify_one();
      });
    } catch (const std::system_error&) {
      return scan([this](json::Tape& element) { taker_(element); });
    }
    try {
      read_items();
    } catch (...) {
      // The scan must not wait for room that never comes.
      {
        std::lock_guard lock(mutex_);
        stopped_ = true;
      }
      room_.notify_one();
      scanner_.join();
      throw;
    }
    scanner_.join();
    if (scan_failure_)
      std::rethrow_exception(scan_failure_);
    return scanned_;
  }

  ItemTaker& taker() { return taker_; }

private:
  static constexpr std::size_t k_batch = 256;
  static constexpr std::size_t k_waiting = 4; // batches handed over and not yet read

  struct Batch {
    std::vector<json::Tape> tapes;
    std::size_t used = 0;
  };

  // On the scan's thread.
  void take(json::Tape& element) {
    if (filling_used_ == filling_.size())
      filling_.emplace_back();
    std::swap(filling_[filling_used_++], element);
    if (filling_used_ == k_batch)
      hand_over();
  }

  void hand_over() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || full_.size() < k_waiting; });
    if (stopped_) {
      // Nobody reads them: the scan runs to its end alone.
      filling_used_ = 0;
      return;
    }
    full_.push_back({std::move(filling_), filling_used_});
    filling_used_ = 0;
    filling_.clear();
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    ready_.notify_one();
  }

  // On the calling thread, until the scan is done and every batch read.
  void read_items() {
    std::unique_lock lock(mutex_);
    while (true) {
      ready_.wait(lock, [&] { return done_ || !full_.empty(); });
      if (full_.empty())
        return;
      Batch batch = std::move(full_.front());
      full_.pop_front();
      lock.unlock();
      room_.notify_one();
      for (std::size_t i = 0; i < batch.used; ++i)
        taker_(batch.tapes[i]);
      lock.lock();
      spare_.push_back(std::move(batch.tapes));
    }
  }

  ItemTaker taker_;                 // the calling thread's
  std::vector<json::Tape> filling_; // the scan's
  std::size_t filling_used_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_; // a batch waits, or the scan is done
  std::condition_variable room_;  // a batch was taken
  std::deque<Batch> full_;
  std::vector<std::vector<json::Tape>> spare_;
  bool done_ = false;
  bool scanned_ = false;
  bool stopped_ = false;            // the items are no longer read
  std::exception_ptr scan_failure_; // set by the scan's thread before done_
  std::thread scanner_;
};

// The frame (everything but the items) read from the tape the scan left,
// with the `count` elements it handed out.
json::Result<ReadList> read_scanned(json::Tape& tape, ItemsRead&& items, std::size_t count) {
  tape.finish();
  ReadList out = TRY(read_tape(tape));
  // The items key read as an array: its elements are the ones handed out.
  if (count > 0) {
    out.file.items = std::move(items.items);
    out.skipped = std::move(items.skipped);
    drop_repeated_items(out);
  }
  return out;
}

constexpr std::string_view k_byte_order_mark = "\xEF\xBB\xBF";

// The items read as the text is scanned; text that does not scan cleanly is
// read the general way, which names its fault.
json::Result<ReadList> read_list_text(std::string_view text, const std::function<void()>& text_done,
                                      Keep keep) {
  if (text.starts_with(k_byte_order_mark))
    text.remove_prefix(k_byte_order_mark.size());
  if (text.size() < std::numeric_limits<std::uint32_t>::max()) {
    json::Tape tape;
    // A pretty item takes more than 256 bytes: room that is not used costs
    // no memory, and the items are never moved while the list grows.
    ItemPipeline items(keep, text.size() / 256);
    if (items.run([&](const json::detail::ElementSink& sink) {
          return json::detail::scan_tape_handing_out(text, tape, "items", sink);
        })) {
      text_done();
      return read_scanned(tape, std::move(items.taker().items), items.taker().index);
    }
  }
  const json::Tape tape = json::Tape::parse(text);
  text_done();
  return read_tape(tape);
}

// The bytes of the open file from its start, a byte-order mark left out.
json::detail::TextSource list_source(FilePieces& pieces) {
  return [&pieces, first = true](std::span<char> room) mutable {
    std::size_t n = pieces.read(room);
    if (first && n >= k_byte_order_mark.size() &&
        std::string_view(room.data(), k_byte_order_mark.size()) == k_byte_order_mark) {
      n -= k_byte_order_mark.size();
      std::memmove(room.data(), room.data() + k_byte_order_mark.size(), n);
    }
    first = false;
    return n;
  };
}

// The runs of elements the scan cuts the items into for the reading threads:
// some hundred items each.
constexpr std::size_t k_run_size = std::size_t{64} << 10;

// The same for an open file, read a piece at a time: its bytes are never all
// held. A file laid out as the writer lays it out has its items read on
// several threads; one that is not, or that does not scan cleanly, is read on
// one; one that does not scan then either is read whole and then as above.
std::expected<json::Result<ReadList>, int> read_list_pieces(const platform::OpenSmallFile& file, Keep keep) {
  const auto expected = static_cast<std::size_t>(file.stamp.size / 256);
  {
    FilePieces pieces(file.fd.get());
    const json::detail::TextSource source = list_source(pieces);
    json::Tape tape;
    RunReader runs(keep, expected);
    const bool scanned = runs.run([&](const json::detail::RunSink& sink) {
      return json::detail::scan_stream_cutting(source, tape, "items", k_run_size, sink);
    });
    if (pieces.error() != 0)
      return std::unexpected(pieces.error());
    if (scanned)
      return read_scanned(tape, std::move(runs.items()), runs.count());
  }
  {
    FilePieces pieces(file.fd.get());
    const json::detail::TextSource source = list_source(pieces);
    json::Tape tape;
    ItemPipeline items(keep, expected);
    const bool scanned = items.run([&](const json::detail::ElementSink& sink) {
      return json::detail::scan_stream_handing_out(source, tape, "items", sink);
    });
    if (pieces.error() != 0)
      return std::unexpected(pieces.error());
    if (scanned)
      return read_scanned(tape, std::move(items.taker().items), items.taker().index);
  }
  auto bytes = platform::read_small_file(file, list_size_limit());
  if (!bytes)
    return std::unexpected(bytes.error().code());
  std::string text = std::move(*bytes);
  return read_list_text(
      text, [&] { std::string().swap(text); }, keep);
}

} // namespace

json::Result<ReadList> read_list_keeping_items(std::string_view bytes) {
  return read_list_text(
      bytes, [] {}, Keep::items);
}

json::Result<ReadList> read_list_keeping_items(std::string&& bytes) {
  // The tape holds its own copy of every text: the bytes can go before the
  // frame is read.
  return read_list_text(
      bytes, [&] { std::string().swap(bytes); }, Keep::items);
}

std::expected<json::Result<ReadList>, int> read_list_keeping_items(const platform::OpenSmallFile& file) {
  return read_list_pieces(file, Keep::items);
}

bool reads_as_list(const platform::OpenSmallFile& file) {
  auto read = read_list_pieces(file, Keep::none);
  return read && *read && (*read)->whole();
}

json::Result<ListFile> read_list_file(std::string_view bytes) {
  ReadList read = TRY(read_list_keeping_items(bytes));
  if (!read.skipped.empty())
    return std::unexpected(json::Error(std::move(read.skipped.front().reason)));
  if (!read.unread_settings.empty())
    return std::unexpected(json::Error(std::move(read.unread_settings.front().reason)));
  if (!read.unread_members.empty())
    return std::unexpected(json::Error(std::move(read.unread_members.front().reason)));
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
  auto bytes = list_bytes(list, saved);
  if (!bytes)
    return std::unexpected(i18n::IoError(i18n::IoErrorKind::other, 0, bytes.error().message()));
  // Counted even when it is not written: no add is taken into a list that
  // is already too large to save.
  note_list_size(list_path, bytes->size());
  // NOTE: a list the reader would refuse at the next start is not written:
  // the file keeps the list as last saved, which that start reads.
  if (bytes->size() > list_size_limit())
    return std::unexpected(i18n::IoError(
        i18n::IoErrorKind::storage_full, EFBIG,
        fmt::format("the download list would be larger than {}, the most the program reads back; remove "
                    "downloads from the list",
                    list_size_limit_text())));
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

void hold_backups(const std::filesystem::path& list_path) {
  std::lock_guard lock(g_unreadable_mutex);
  g_held_backups.insert(list_path);
}

bool backups_held(const std::filesystem::path& list_path) {
  std::lock_guard lock(g_unreadable_mutex);
  return g_held_backups.contains(list_path);
}

namespace detail {
void forget_unreadable_lists() {
  std::lock_guard lock(g_unreadable_mutex);
  g_unreadable.clear();
  g_held_backups.clear();
}
} // namespace detail

} // namespace tov::store
