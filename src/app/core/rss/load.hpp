#pragma once
// Reading "rss.json" once at start. Reading never fails: the worst outcome is
// the empty store. A file that was read but does not parse (bytes that are
// not UTF-8 text among them) is set aside as "rss.json.bad", so that the
// store can be written again; a file that could not be read at all is left
// where it is,
// and the caller must then not write the store over it for the rest of the
// run (it may hold the user's feeds and rules).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/core/rss/store.hpp"
#include "base/json_reader.hpp"

namespace tov::rss {

// What became of the file.
enum class StoreFile : std::uint8_t {
  no_path,    // no data folder
  absent,     // no "rss.json" yet
  read,       // read and parsed
  set_aside,  // did not parse, or was not UTF-8 text; now "rss.json.bad"
  unreadable, // could not be read, or did not parse and could not be moved: left in place
};

struct LoadedStore {
  Store store;
  StoreFile file = StoreFile::no_path;
  // False while an unread file sits at the store's path.
  bool may_write() const { return file != StoreFile::unreadable; }
};

// The data folder joined with "rss.json"; none without a data folder.
std::optional<std::filesystem::path> store_path();

// Parses the file's text strictly (no byte-order mark, nothing after the
// value but white space) and applies the corrections: `minutes` at least 5,
// `next_id` above every feed and rule identifier (so at least 1).
json::Result<Store> parse_store(std::string_view text);

// Reads the store at `path` (none: the empty store).
LoadedStore load_store_from(const std::optional<std::filesystem::path>& path);
// Reads the store at store_path(). Once per process, while the application
// object is built.
LoadedStore load_store();

} // namespace tov::rss
