#include "torrent/metainfo.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include <fmt/format.h>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/torrent_info.hpp>

#include "base/error.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "engine/core/charset.hpp"
#include "engine/download/naming.hpp"
#include "platform/unique_fd.hpp"
#include "torrent/names.hpp"

namespace tov::torrent {
namespace {

using Refusal = std::pair<std::string, std::string>;

std::optional<std::string> utf16_text(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0)
    return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto unit_at = [&](std::size_t at) {
      const auto a = static_cast<unsigned char>(bytes[at]);
      const auto b = static_cast<unsigned char>(bytes[at + 1]);
      return static_cast<char32_t>(little_endian ? (b << 8 | a) : (a << 8 | b));
    };
    char32_t unit = unit_at(i);
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 >= bytes.size())
        return std::nullopt;
      const char32_t low = unit_at(i + 2);
      if (low < 0xDC00 || low > 0xDFFF)
        return std::nullopt;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    utf8::append(out, unit);
  }
  return out;
}

// Folders deeper than this are refused: the engine's own reading of a v2
// file tree stops at about this depth.
constexpr std::size_t k_max_depth = 64;
// Deep enough to read a tree past k_max_depth and say so, where the engine's
// default (100) would call it no torrent at all.
constexpr int k_decode_depth = 1000;

// The character set a torrent's names are written in: none for UTF-8 (as
// every torrent made since BitTorrent clients agreed on it), else what the
// detector makes of the names together. None also when it has no guess.
using Charset = std::optional<std::string>;

bool has_mark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

Charset names_charset(const std::vector<std::string_view>& names) {
  std::string together;
  bool all_utf8 = true;
  for (const std::string_view name : names) {
    if (has_mark(name))
      continue;
    all_utf8 = all_utf8 && utf8::is_valid(name);
    together.append(name);
    together += '\n';
  }
  if (all_utf8)
    return std::nullopt;
  Charset guessed = charset::detect(together);
  if (guessed && (text::ascii_lower(*guessed) == "utf-8" || text::ascii_lower(*guessed) == "ascii"))
    return std::nullopt;
  return guessed;
}

// One path component as text: a byte-order mark chooses UTF-8 or UTF-16;
// everything else is read in the torrent's character set. None when it
// cannot be decoded.
std::optional<std::string> strict_component(std::string_view bytes, const Charset& names) {
  if (bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  else if (bytes.starts_with("\xFF\xFE"))
    return utf16_text(bytes.substr(2), true);
  else if (bytes.starts_with("\xFE\xFF"))
    return utf16_text(bytes.substr(2), false);
  else if (names)
    return charset::to_utf8(bytes, *names);
  if (!utf8::is_valid(bytes))
    return std::nullopt;
  return std::string(bytes);
}

// A component that does not decode keeps what does: each byte of an
// ill-formed sequence becomes "%XX", so names that differ only there stay
// apart.
std::string escaped_component(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const utf8::Decoded decoded = utf8::decode(bytes, pos);
    if (decoded.well_formed)
      out.append(bytes.substr(pos, decoded.length));
    else
      for (std::size_t i = 0; i < decoded.length; ++i)
        out += fmt::format("%{:02X}", static_cast<unsigned char>(bytes[pos + i]));
    pos += decoded.length;
  }
  return out;
}

// A component as the file is written: decoded (or escaped), with format
// characters (U+202E and the other invisible ones) dropped as archive members
// drop them.
std::string decode_component(std::string_view bytes, const Charset& names) {
  const std::string text = strict_component(bytes, names).value_or(escaped_component(bytes));
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, pos);
    if (!naming::is_format_char(decoded.code_point))
      out.append(text, pos, decoded.length);
    pos += decoded.length;
  }
  return out;
}

std::string_view string_of(const lt::bdecode_node& node) {
  if (node.type() != lt::bdecode_node::string_t)
    return {};
  const auto value = node.string_value();
  return std::string_view(value.data(), value.size());
}

// The ".utf-8" spelling of a key when the torrent has one, as the engine
// prefers it too.
lt::bdecode_node preferred(const lt::bdecode_node& dict, const char* key) {
  const std::string utf8_key = std::string(key) + ".utf-8";
  lt::bdecode_node node = dict.dict_find(utf8_key);
  if (node)
    return node;
  return dict.dict_find(key);
}

FileAttributes attributes_of(const lt::bdecode_node& dict) {
  const std::string_view attr = string_of(dict.dict_find("attr"));
  const auto has = [attr](char letter) { return attr.find(letter) != std::string_view::npos; };
  return {.hidden = has('h'), .link = has('l'), .padding = has('p'), .executable = has('x')};
}

// Reads the file's attributes into it; padding is one of them.
void read_attributes(CheckedFile& file, const lt::bdecode_node& dict) {
  file.attributes = attributes_of(dict);
  file.padding = file.attributes.padding;
}

std::vector<std::string> decoded_components(const std::vector<std::string_view>& raw, const Charset& names) {
  std::vector<std::string> components;
  for (const std::string_view bytes : raw)
    components.push_back(decode_component(bytes, names));
  return components;
}

// The first folders of a path too deep to show whole.
std::string deep_path_text(const std::vector<std::string_view>& prefix, const Charset& names) {
  std::string text;
  for (std::size_t i = 0; i < prefix.size() && i < 3; ++i)
    text += decode_component(prefix[i], names) + "/";
  return text + "\u2026";
}

// Every name of a v2 file tree (each folder and file once), for the
// character set; no deeper than the walk below reads.
void tree_names(const lt::bdecode_node& tree, std::size_t depth, std::vector<std::string_view>& out) {
  if (tree.type() != lt::bdecode_node::dict_t || depth > k_max_depth)
    return;
  for (int i = 0; i < tree.dict_size(); ++i) {
    const auto [key, value] = tree.dict_at(i);
    if (key.empty())
      continue;
    out.emplace_back(key.data(), key.size());
    tree_names(value, depth + 1, out);
  }
}

// Walks a v2 file tree; the path of the first folder past k_max_depth goes
// into `too_deep`.
void walk_file_tree(const lt::bdecode_node& tree, std::vector<std::string_view>& prefix,
                    std::vector<CheckedFile>& out, std::optional<std::string>& too_deep,
                    const Charset& names) {
  if (tree.type() != lt::bdecode_node::dict_t || too_deep)
    return;
  if (prefix.size() > k_max_depth) {
    too_deep = deep_path_text(prefix, names);
    return;
  }
  for (int i = 0; i < tree.dict_size(); ++i) {
    const auto [key, value] = tree.dict_at(i);
    if (key.empty()) {
      CheckedFile file;
      file.components = decoded_components(prefix, names);
      file.length =
          static_cast<std::uint64_t>(std::max<std::int64_t>(value.dict_find_int_value("length"), 0));
      read_attributes(file, value);
      out.push_back(std::move(file));
      continue;
    }
    prefix.push_back(std::string_view(key.data(), key.size()));
    walk_file_tree(value, prefix, out, too_deep, names);
    prefix.pop_back();
  }
}

std::string path_text(const std::vector<std::string>& components) {
  std::string text;
  for (const std::string& component : components) {
    if (!text.empty())
      text += '/';
    text += component;
  }
  return text;
}

} // namespace

std::expected<std::string, i18n::IoError> read_torrent_file(const std::filesystem::path& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd)
    return std::unexpected(
        i18n::IoError(i18n::io_error_kind(errno), errno, tov::Error::from_errno("open").message()));
  std::string bytes;
  char buffer[65536];
  while (bytes.size() <= k_max_torrent_file) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return std::unexpected(
          i18n::IoError(i18n::io_error_kind(errno), errno, tov::Error::from_errno("read").message()));
    if (got == 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (bytes.size() > k_max_torrent_file)
    return std::unexpected(
        i18n::IoError(i18n::IoErrorKind::invalid_input, 0, "larger than a .torrent file can be"));
  return bytes;
}

std::expected<CheckedInfo, Refusal> check_info_names(std::string_view info_bytes) {
  CheckedInfo info;
  lt::error_code ec;
  const lt::bdecode_node dict = lt::bdecode(info_bytes, ec, nullptr, k_decode_depth);
  if (ec || dict.type() != lt::bdecode_node::dict_t)
    return std::unexpected(Refusal("", "a file without a name"));
  const lt::bdecode_node name_node = preferred(dict, "name");
  const lt::bdecode_node files = dict.dict_find_list("files");
  const lt::bdecode_node tree = files ? lt::bdecode_node() : dict.dict_find_dict("file tree");
  const bool v2_tree = tree && !dict.dict_find("length");
  // One character set for the whole torrent, from its name and every part
  // of every path (a legacy client wrote them all in its own).
  std::vector<std::string_view> all_names;
  if (name_node)
    all_names.push_back(string_of(name_node));
  for (int i = 0; files && i < files.list_size(); ++i) {
    if (files.list_at(i).type() != lt::bdecode_node::dict_t)
      continue;
    const lt::bdecode_node path = preferred(files.list_at(i), "path");
    for (int j = 0; path.type() == lt::bdecode_node::list_t && j < path.list_size(); ++j)
      all_names.push_back(string_of(path.list_at(j)));
  }
  if (v2_tree)
    tree_names(tree, 0, all_names);
  const Charset names = names_charset(all_names);
  if (name_node)
    info.name = decode_component(string_of(name_node), names);
  if (files) {
    for (int i = 0; i < files.list_size(); ++i) {
      const lt::bdecode_node entry = files.list_at(i);
      if (entry.type() != lt::bdecode_node::dict_t)
        continue;
      CheckedFile file;
      file.length =
          static_cast<std::uint64_t>(std::max<std::int64_t>(entry.dict_find_int_value("length"), 0));
      read_attributes(file, entry);
      std::vector<std::string_view> raw;
      const lt::bdecode_node path = preferred(entry, "path");
      for (int j = 0; path.type() == lt::bdecode_node::list_t && j < path.list_size(); ++j)
        raw.push_back(string_of(path.list_at(j)));
      file.components = decoded_components(raw, names);
      info.files.push_back(std::move(file));
    }
  } else if (v2_tree) {
    std::vector<std::string_view> prefix;
    std::optional<std::string> too_deep;
    walk_file_tree(tree, prefix, info.files, too_deep, names);
    if (too_deep)
      return std::unexpected(
          Refusal(*too_deep, fmt::format("folders nested more than {} deep", k_max_depth)));
  } else {
    info.single_file = true;
    CheckedFile file;
    file.length = static_cast<std::uint64_t>(std::max<std::int64_t>(dict.dict_find_int_value("length"), 0));
    read_attributes(file, dict);
    if (!name_node)
      file.components.push_back("torrent-content");
    else if (!info.name.empty())
      file.components.push_back(info.name);
    info.files.push_back(std::move(file));
  }
  // NOTE: a v2 torrent keeps a single file in a file tree of one entry named
  // like the torrent: it is written straight into the chosen folder.
  if (!info.single_file && info.files.size() == 1 && info.files[0].components.size() == 1 &&
      !dict.dict_find_list("files"))
    info.single_file = true;

  // The torrent's name becomes a folder only through content_folder, which
  // replaces separators; still a name that tries to leave the chosen folder
  // says the torrent was made to attack, so it is refused whole.
  if (!info.single_file &&
      (info.name == "." || info.name == ".." || info.name.find_first_of("/\\") != std::string::npos))
    return std::unexpected(Refusal(info.name, std::string(*check_file_names(info.name))));

  const bool only_padding = info.files.size() == 1 && info.files[0].padding;
  if (only_padding)
    return info;
  // Lower-cased path as written -> lower-cased path as the torrent spells it.
  std::map<std::string, std::string> seen;
  // Each file's path as the torrent spells it, by file.
  std::vector<std::string> spelled(info.files.size());
  for (std::size_t index = 0; index < info.files.size(); ++index) {
    CheckedFile& file = info.files[index];
    if (file.padding)
      continue;
    const std::string text = path_text(file.components);
    spelled[index] = text;
    if (file.components.empty())
      return std::unexpected(Refusal(text, "a file without a name"));
    for (const std::string& component : file.components)
      if (const std::optional<std::string_view> reason = check_file_names(component))
        return std::unexpected(Refusal(text, std::string(*reason)));
    // A name a stranger chose never makes a hidden file or folder (a torrent
    // of ".config/autostart/..." fetched into the home folder would start a
    // program at the next log-in): a leading dot becomes "_", as it does for
    // a name a web server gives.
    for (std::string& component : file.components)
      component = naming::visible_name(component);
    const auto [at, fresh] = seen.try_emplace(text::lower(path_text(file.components)), text::lower(text));
    if (!fresh)
      return std::unexpected(Refusal(text, at->second == text::lower(text)
                                               ? "two files whose names differ only by letter case"
                                               : "two files that would be written under one name"));
  }
  // No file is written inside another entry (as letter case or not): under
  // a link the engine would write through it, or find it dangling after
  // every byte came; under a plain file it finds no folder.
  for (std::size_t index = 0; index < info.files.size(); ++index) {
    const CheckedFile& file = info.files[index];
    if (file.padding)
      continue;
    std::string folder;
    for (std::size_t depth = 0; depth + 1 < file.components.size(); ++depth) {
      folder += (depth == 0 ? "" : "/") + file.components[depth];
      if (seen.contains(text::lower(folder)))
        return std::unexpected(Refusal(spelled[index], "a file inside another file or link of the torrent"));
    }
  }
  return info;
}

namespace {

// The decoded torrent and its checked names; a torrent that is no bencoded
// dictionary with an info dictionary, or whose names are unsafe, is refused.
struct Decoded {
  lt::bdecode_node root;
  CheckedInfo names;
};

TorrentResult<Decoded> decode_checked(std::string_view bytes) {
  lt::error_code ec;
  lt::bdecode_node root = lt::bdecode(bytes, ec, nullptr, k_decode_depth);
  if (ec || root.type() != lt::bdecode_node::dict_t)
    return std::unexpected(TorrentErrorKind::not_a_torrent);
  const lt::bdecode_node info = root.dict_find_dict("info");
  if (!info)
    return std::unexpected(TorrentErrorKind::not_a_torrent);
  const auto section = info.data_section();
  auto checked = check_info_names(std::string_view(section.data(), static_cast<std::size_t>(section.size())));
  if (!checked)
    return std::unexpected(TorrentError::unsafe_name(checked.error().first, checked.error().second));
  return Decoded{std::move(root), std::move(*checked)};
}

} // namespace

TorrentResult<void> read_metainfo(std::string_view bytes) {
  // The names are judged first: a torrent made to escape the folder is
  // refused with that reason even where the engine would also balk.
  auto decoded = decode_checked(bytes);
  if (!decoded)
    return std::unexpected(std::move(decoded).error());
  lt::error_code ec;
  lt::torrent_info parsed(decoded->root, ec);
  if (ec)
    return std::unexpected(TorrentError::text(ec.message()));
  return {};
}

TorrentResult<std::vector<TorrentFileEntry>> torrent_file_list(std::string_view bytes) {
  auto decoded = decode_checked(bytes);
  if (!decoded)
    return std::unexpected(std::move(decoded).error());
  return file_list(decoded->names);
}

std::vector<TorrentFileEntry> file_list(const CheckedInfo& info) {
  std::vector<TorrentFileEntry> entries;
  for (const CheckedFile& file : info.files)
    entries.push_back(
        TorrentFileEntry{path_text(file.components), file.length, file.padding, file.attributes});
  return entries;
}

} // namespace tov::torrent
