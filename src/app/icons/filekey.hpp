#pragma once
// What a file-type picture is chosen by: a file's extension (or none), or a
// closed or open folder; and the freedesktop icon name of each.

#include <compare>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace tov::fileicons {

struct File {
  std::string name; // a bare name or a path with "/" or "\"; only its last part counts
};
struct Folder {};
struct FolderOpen {};
using FileIconSubject = std::variant<File, Folder, FolderOpen>;

struct NoExtension {
  friend bool operator==(NoExtension, NoExtension) = default;
};
struct FolderKey {
  friend bool operator==(FolderKey, FolderKey) = default;
};
struct FolderOpenKey {
  friend bool operator==(FolderOpenKey, FolderOpenKey) = default;
};
struct Extension {
  std::string text; // 1 to 16 bytes, ASCII letters lower-cased
  friend bool operator==(const Extension&, const Extension&) = default;
};
using FileIconKey = std::variant<NoExtension, FolderKey, FolderOpenKey, Extension>;

struct FileIconKeyHash {
  std::size_t operator()(const FileIconKey& key) const noexcept;
};

FileIconKey icon_key(const FileIconSubject& subject);

// Always one of the names of BUILTIN_FILE_ICONS.
std::string_view icon_name(const FileIconKey& key);

// The icon id a theme's icon set is asked for.
std::string_view theme_icon_id(const FileIconKey& key);

} // namespace tov::fileicons
