#include "app/core/rss/load.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "base/json_writer.hpp"
#include "base/log.hpp"
#include "ipc/datadir.hpp"
#include "platform/small_file.hpp"

namespace tov::rss {
namespace {

// Far above any real store; a larger file is treated as unreadable rather
// than read into memory.
constexpr std::size_t k_size_limit = 256u << 20;

enum class ReadFailure : std::uint8_t { absent, unreadable };

std::expected<std::string, ReadFailure> read_whole(const std::filesystem::path& path) {
  // Only a regular file is read: a FIFO would hang the start, a device never end.
  auto text = platform::read_small_file(path, k_size_limit);
  if (!text)
    return std::unexpected(text.error().code() == ENOENT ? ReadFailure::absent : ReadFailure::unreadable);
  return std::move(*text);
}

void correct(Store& store) {
  store.minutes = std::max(store.minutes, k_min_minutes);
  std::uint64_t highest = 0;
  for (const Feed& feed : store.feeds)
    highest = std::max(highest, feed.id);
  for (const Rule& rule : store.rules)
    highest = std::max(highest, rule.id);
  // NOTE: an identifier at the top of the range leaves no room above it; the
  // counter stays at the top rather than wrapping to 0.
  const std::uint64_t above = highest == UINT64_MAX ? highest : highest + 1;
  store.next_id = std::max(store.next_id, above);
}

} // namespace

std::optional<std::filesystem::path> store_path() {
  std::optional<std::filesystem::path> folder = ipc::data_dir();
  if (!folder)
    return std::nullopt;
  return *folder / "rss.json";
}

json::Result<Store> parse_store(std::string_view text) {
  // The store's writer never puts a byte-order mark; the shared parser would
  // skip one, so it is refused here.
  if (text.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(json::Error("a byte-order mark before the value"));
  Store store = TRY(json::read<Store>(text));
  correct(store);
  return store;
}

LoadedStore load_store_from(const std::optional<std::filesystem::path>& path) {
  if (!path)
    return {Store{}, StoreFile::no_path};
  auto text = read_whole(*path);
  if (!text) {
    if (text.error() == ReadFailure::absent)
      return {Store{}, StoreFile::absent};
    log::logger("tolvane::rss")->warn("{} could not be read: it is kept and left unchanged", path->string());
    return {Store{}, StoreFile::unreadable};
  }
  // Bytes that are not UTF-8 text do not parse either: set aside like any
  // other text that does not read, so that the feeds of this run are kept.
  auto store = json::is_valid_utf8(*text)
                   ? parse_store(*text)
                   : json::Result<Store>(std::unexpected(json::Error("not UTF-8 text")));
  if (store)
    return {std::move(*store), StoreFile::read};

  std::filesystem::path aside = *path;
  aside.replace_extension(".json.bad");
  std::error_code ec;
  std::filesystem::rename(*path, aside, ec);
  if (ec) {
    log::logger("tolvane::rss")
        ->warn("{} does not parse ({}) and could not be set aside: it is kept and left unchanged",
               path->string(), store.error().message());
    return {Store{}, StoreFile::unreadable};
  }
  log::logger("tolvane::rss")
      ->warn("{} does not parse ({}): set aside as {}", path->string(), store.error().message(),
             aside.string());
  return {Store{}, StoreFile::set_aside};
}

LoadedStore load_store() {
  return load_store_from(store_path());
}

} // namespace tov::rss
