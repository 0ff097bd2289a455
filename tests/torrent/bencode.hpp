#pragma once
// Raw bencode for torrents the tests make by hand, hostile ones included:
// nothing here checks what it writes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tov::test::bencode {

inline std::string str(const std::string& bytes) {
  return std::to_string(bytes.size()) + ":" + bytes;
}
inline std::string num(std::int64_t value) {
  return "i" + std::to_string(value) + "e";
}
inline std::string list(const std::vector<std::string>& items) {
  std::string out = "l";
  for (const std::string& item : items)
    out += item;
  return out + "e";
}
// Keys as given, in the order given.
inline std::string dict(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "d";
  for (const auto& [key, value] : members)
    out += str(key) + value;
  return out + "e";
}

// A multi-file torrent of `files` (path components, length); the piece
// hashes are zeros of the right count, enough for the engine to accept it.
inline std::string multi_file(const std::string& name,
                              const std::vector<std::pair<std::vector<std::string>, std::int64_t>>& files) {
  std::vector<std::string> entries;
  std::int64_t total = 0;
  for (const auto& [components, length] : files) {
    std::vector<std::string> path;
    for (const std::string& component : components)
      path.push_back(str(component));
    entries.push_back(dict({{"length", num(length)}, {"path", list(path)}}));
    total += length;
  }
  const std::int64_t piece = 16384;
  const std::int64_t pieces = (total + piece - 1) / piece;
  const std::string info = dict({{"files", list(entries)},
                                 {"name", str(name)},
                                 {"piece length", num(piece)},
                                 {"pieces", str(std::string(static_cast<std::size_t>(pieces) * 20, '\0'))}});
  return dict({{"info", info}});
}

inline std::string single_file(const std::string& name, std::int64_t length) {
  const std::int64_t piece = 16384;
  const std::int64_t pieces = (length + piece - 1) / piece;
  const std::string info = dict({{"length", num(length)},
                                 {"name", str(name)},
                                 {"piece length", num(piece)},
                                 {"pieces", str(std::string(static_cast<std::size_t>(pieces) * 20, '\0'))}});
  return dict({{"info", info}});
}

} // namespace tov::test::bencode
