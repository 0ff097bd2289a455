/*
 * Finds themes on disk, lists them and loads one by id. Loading is recursive: the parent a theme
 * file names is loaded first and the file's own keys are written over that record, so a chain ends
 * at a built-in theme, which needs no disk. Single files in the themes folder come before theme
 * folders, and pywal's colours file serves the id "pywal" only when the themes folder has nothing
 * for it. Disk queries take an error_code, so a missing or unreadable file becomes an empty answer
 * or a LoadError. Nothing is kept here between calls.
 */
#include "app/theme/themefile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "app/theme/builtin.hpp"
#include "app/theme/schemes.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"

namespace tov::themefile {
namespace {

// Far above any theme file; keeps a stray huge file from being read whole.
constexpr std::uintmax_t k_max_theme_file = 4 << 20;

// The order is a precedence: load_theme takes the first one that exists, so "a.toml" hides
// "a.yaml". Entries must be lower case, because theme_file_id compares them with a lowered
// extension.
constexpr std::string_view k_extensions[] = {".toml", ".json", ".yaml", ".yml"};

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::expected<std::string, std::string> read_text(const fs::path& path) {
  std::error_code ec;
  // The size is asked before the file is opened, so an oversized one costs no memory; exactly 4
  // MiB (4194304 bytes) still passes.
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec)
    return std::unexpected(ec.message());
  if (size > k_max_theme_file)
    return std::unexpected("too large for a theme file");
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected(std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::unexpected(std::strerror(errno));
  // Checked on the whole text, so the parsers and the names taken from a document only ever see
  // valid UTF-8.
  if (!utf8::is_valid(text))
    return std::unexpected("not UTF-8 text");
  return text;
}

bool is_alphanumeric(char32_t c) {
  if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC))
    return true;
  // Numbers outside the decimal digits count too: "²" is an "other number" and stays in an id
  // instead of becoming a dash.
  const auto type = u_charType(UChar32(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::optional<std::string> utf8_name(const fs::path& path) {
  std::string name = path.filename().string();
  if (!utf8::is_valid(name))
    return std::nullopt;
  return name;
}

LoadError error(LoadErrorKind kind, std::string text) {
  return {kind, std::move(text)};
}

// The theme's own icons folder, unless the document names an icon set:
// registered as the set named after the theme.
void apply_icon_folder(const Document& doc, const std::filesystem::path& folder, const std::string& id,
                       IconFolderReader read_icons, LoadedTheme& out) {
  // Leaving early keeps the icon set inherited from the parent, since out.theme starts as the
  // parent's record.
  if (!read_icons || doc.contains("icon-set"))
    return;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return;
  auto mono = doc.find("icon-mono");
  // The type is tested before the value is read, so an "icon-mono" that is missing or not a
  // boolean counts as false. The set's name is the theme's id, which is why it is assigned only
  // once the reader has accepted the folder.
  if (read_icons(id, folder, mono != doc.end() && mono->is_boolean() && mono->get<bool>()))
    out.theme.icon_set = id;
  else
    out.warnings.emplace_back("icons: no icon TOV knows in the folder");
}

} // namespace

std::optional<fs::path> themes_dir(const std::optional<fs::path>& data_dir) {
  if (!data_dir)
    return std::nullopt;
  return *data_dir / "themes";
}

std::optional<fs::file_time_type> themes_dir_mtime(const std::optional<fs::path>& data_dir) {
  auto dir = themes_dir(data_dir);
  if (!dir)
    return std::nullopt;
  std::error_code ec;
  // A folder's time moves when entries are added, removed or renamed, not when a file inside it is
  // edited in place.
  auto time = fs::last_write_time(*dir, ec);
  if (ec)
    return std::nullopt;
  return time;
}

std::optional<fs::path> folder_theme_file(const fs::path& folder) {
  for (const char* name : {"theme.toml", "theme.json"})
    if (is_file(folder / name))
      return folder / name;
  return std::nullopt;
}

std::optional<std::string> theme_file_id(const fs::path& path) {
  auto name = utf8_name(path);
  if (!name)
    return std::nullopt;
  // Only ASCII letters are lowered, which keeps the length, so the lowered extension can measure
  // how much to cut from the untouched name: "Nord.TOML" gives "Nord".
  const std::string ext = text::ascii_lower(path.extension().string());
  if (std::ranges::find(k_extensions, ext) == std::end(k_extensions))
    return std::nullopt;
  return name->substr(0, name->size() - ext.size());
}

std::string theme_id_from_name(std::string_view name) {
  std::string id;
  for (std::size_t pos = 0; pos < name.size();) {
    const utf8::Decoded d = utf8::decode(name, pos);
    pos += d.length;
    // Letters, numbers and "_" are kept in lower case; anything else, malformed bytes included, is
    // a separator. A run of separators gives one dash, and none at the start. For "Solarized —
    // Dark!!" the space adds "-", the long dash and second space add nothing, "!!" adds one more
    // "-", and the loop below removes it.
    if (d.code_point == '_' || (d.well_formed && is_alphanumeric(d.code_point))) {
      std::string one;
      utf8::append(one, d.code_point);
      id += text::lower(one);
    } else if (!id.empty() && !id.ends_with('-')) {
      id += '-';
    }
  }
  while (id.ends_with('-'))
    id.pop_back();
  return id;
}

FileStamp file_stamp(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  // Any failure gives the default stamp, and two such stamps compare equal, so a file that stays
  // missing does not look changed.
  if (ec || !fs::exists(status))
    return {};
  auto time = fs::last_write_time(path, ec);
  if (ec)
    return {};
  // Only regular files have a meaningful size; a folder is stamped with size 0 and its time.
  std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
  if (ec)
    return {};
  return {true, std::int64_t(time.time_since_epoch().count()), size};
}

std::vector<FolderEntry> theme_folder_entries(const fs::path& folder) {
  std::vector<std::pair<std::string, fs::path>> candidates;
  std::error_code ec;
  // An error while stepping ends the walk but keeps the candidates found so far. The type of each
  // entry has its own error_code, so one entry that cannot be examined does not stop the rest.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code type_ec;
    if (it->is_directory(type_ec)) {
      auto name = utf8_name(path);
      auto file = folder_theme_file(path);
      if (name && file && is_safe_theme_id(*name))
        candidates.emplace_back(*name, *file);
    } else if (auto id = theme_file_id(path); id && is_safe_theme_id(*id)) {
      candidates.emplace_back(*id, path);
    }
  }
  // Directory order is unspecified; sorting pairs orders by id first and by path among equal ids,
  // which makes the list repeatable.
  std::ranges::sort(candidates);
  std::vector<FolderEntry> entries;
  for (auto& [id, path] : candidates) {
    // A copy, because id is moved into the entry below. It stays the display name when the file
    // cannot be read or parsed, or has no string "name".
    std::string name = id;
    auto text = read_text(path);
    // Nesting is checked before the text reaches the parser, so a file that is too deep is never
    // parsed here.
    if (text && !schemes::within_depth(path, *text)) {
      log::logger("tolvane::theme")
          ->warn("theme file {}: {}; left out of the list", path.string(), too_deep_text());
      continue;
    }
    if (text)
      if (auto parsed = schemes::parse_theme_text(path, *text))
        if (auto n = parsed->document.find("name");
            parsed->document.is_object() && n != parsed->document.end() && n->is_string())
          name = n->get<std::string>();
    entries.push_back({std::move(id), std::move(path), std::move(name)});
  }
  return entries;
}

std::vector<ThemeEntry> list_themes(const std::optional<fs::path>& themes_folder,
                                    const std::optional<fs::path>& pywal_path) {
  std::vector<ThemeEntry> list;
  for (const theme::Theme* builtin : theme::builtin_themes())
    list.push_back({builtin->id, builtin->name, std::nullopt});
  const std::vector<FolderEntry> entries =
      themes_folder ? theme_folder_entries(*themes_folder) : std::vector<FolderEntry>{};
  // A theme called "pywal" in the themes folder takes the place of the colours file, as in
  // load_theme, and then appears in sorted position among the others.
  const bool pywal_candidate = std::ranges::any_of(entries, [](const auto& e) { return e.id == "pywal"; });
  if (pywal_path && is_file(*pywal_path) && !pywal_candidate)
    list.push_back({"pywal", "pywal", *pywal_path});
  for (const FolderEntry& entry : entries) {
    // The first entry with an id wins, so a file named like a built-in theme is not listed;
    // load_theme would return the built-in for that id anyway.
    if (entry.id == "native" ||
        std::ranges::any_of(list, [&](const ThemeEntry& e) { return e.id == entry.id; }))
      continue;
    list.push_back({entry.id, entry.name, entry.path});
  }
  return list;
}

std::expected<LoadedTheme, LoadError> load_theme(const fs::path& themes_folder, std::string_view id_view,
                                                 const std::optional<fs::path>& pywal_path,
                                                 IconFolderReader read_icons, int depth) {
  if (const theme::Theme* builtin = theme::builtin_theme(id_view))
    return LoadedTheme{*builtin, {}, std::nullopt};
  const std::string id(id_view);
  // Must come before the lookups below, which build paths out of the id.
  if (!is_safe_theme_id(id))
    return std::unexpected(error(LoadErrorKind::not_a_name, fmt::format("{}: not a theme name", id)));
  // The depth starts at 0, so nine theme files may follow one another and the ninth may still rest
  // on a built-in, which returned above. This also ends loops such as a, b, a, which the
  // self-inheritance test does not see.
  if (depth >= 9)
    return std::unexpected(
        error(LoadErrorKind::too_deep, fmt::format("{}: too many themes inherit one another", id)));

  std::optional<fs::path> file;
  // Testing !file keeps the first match; the remaining extensions are then passed over without
  // asking the disk.
  for (std::string_view ext : k_extensions)
    if (fs::path candidate = themes_folder / (id + std::string(ext)); !file && is_file(candidate))
      file = candidate;
  if (!file)
    file = folder_theme_file(themes_folder / id);
  std::optional<PywalWatch> watch;
  if (!file && id == "pywal" && pywal_path && is_file(*pywal_path)) {
    file = *pywal_path;
    // Stamped before the file is read, so a rewrite during the load differs from this stamp and
    // can be noticed later.
    watch = PywalWatch{*pywal_path, file_stamp(*pywal_path)};
  }
  if (!file)
    return std::unexpected(error(LoadErrorKind::no_such_theme, fmt::format("{}: no such theme", id)));

  auto text = read_text(*file);
  if (!text)
    return std::unexpected(error(LoadErrorKind::unreadable, file->string() + ": " + text.error()));
  auto parsed = schemes::parse_theme_text(*file, *text);
  if (!parsed)
    return std::unexpected(error(LoadErrorKind::unparsable, parsed.error()));
  const Document& doc = parsed->document;
  if (!doc.is_object())
    return std::unexpected(
        error(LoadErrorKind::not_a_table, fmt::format("{}: a theme is a table of keys", id)));

  // A file without "inherits" still rests on a complete record, so keys it leaves out have values.
  std::string parent_id = "classic";
  if (auto inherits = doc.find("inherits"); inherits != doc.end()) {
    if (!inherits->is_string())
      return std::unexpected(
          error(LoadErrorKind::bad_inherits, fmt::format("{}: inherits names a theme", id)));
    parent_id = inherits->get<std::string>();
    if (parent_id == id)
      return std::unexpected(
          error(LoadErrorKind::inherits_itself, fmt::format("{}: a theme can't inherit itself", id)));
  }
  auto parent = load_theme(themes_folder, parent_id, pywal_path, read_icons, depth + 1);
  if (!parent)
    return std::unexpected(parent.error());

  // The parent's record is the starting point. A watch from this file goes before the parent's;
  // otherwise the parent's is passed on, so a child of pywal's colours is watched as well.
  LoadedTheme out{std::move(parent->theme), std::move(parsed->notes), watch ? watch : parent->pywal};
  out.warnings.insert(out.warnings.end(), parent->warnings.begin(), parent->warnings.end());
  // The id and name would otherwise still be the parent's.
  out.theme.id = id;
  auto name = doc.find("name");
  out.theme.name = name != doc.end() && name->is_string() ? name->get<std::string>() : id;
  apply_document(doc, out.theme, out.warnings);
  apply_icon_folder(doc, themes_folder / id / "icons", id, read_icons, out);
  return out;
}

} // namespace tov::themefile
