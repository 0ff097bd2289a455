/*
 * Turns what is to be drawn, a file name or a folder, into a small key, and the key into the names
 * an icon is looked up by. icon_key comes first and does the parsing; icon_name and theme_icon_id
 * take its result and consult constant tables. theme_icon_id builds on icon_name, so a new
 * extension row also reaches the theme ids: "photos.zip" gives the key "zip", then
 * "package-x-generic", then "ft-archive". No state is kept and the disk is not touched. The names
 * returned are views of string literals, so they outlive the key.
 */
#include "app/icons/filekey.hpp"

#include <algorithm>
#include <array>

namespace tov::fileicons {

namespace {

// One extension, lower-case and without its dot, and the icon name it stands for. Keys are
// lower-cased before the search, so a row with a capital letter would never match.
struct NameRow {
  std::string_view extension;
  std::string_view name;
};

// Sorted by extension for a binary search.
constexpr auto k_names = [] {
  // The rows are written grouped by icon name, which is easy to edit, and sorted below at compile
  // time. The count has to follow the rows: one too many does not compile, one too few leaves an
  // empty row that sorts to the front. Give each extension one row, since the sort does not
  // promise which of two equals comes first.
  std::array<NameRow, 184> rows{{
      {"asc", "application-certificate"},
      {"cer", "application-certificate"},
      {"crt", "application-certificate"},
      {"der", "application-certificate"},
      {"gpg", "application-certificate"},
      {"p12", "application-certificate"},
      {"p7b", "application-certificate"},
      {"pem", "application-certificate"},
      {"pfx", "application-certificate"},
      {"sig", "application-certificate"},
      {"app", "application-x-executable"},
      {"appimage", "application-x-executable"},
      {"appx", "application-x-executable"},
      {"bin", "application-x-executable"},
      {"com", "application-x-executable"},
      {"dll", "application-x-executable"},
      {"dylib", "application-x-executable"},
      {"exe", "application-x-executable"},
      {"msi", "application-x-executable"},
      {"msix", "application-x-executable"},
      {"run", "application-x-executable"},
      {"scr", "application-x-executable"},
      {"so", "application-x-executable"},
      {"sys", "application-x-executable"},
      {"aac", "audio-x-generic"},
      {"aif", "audio-x-generic"},
      {"aiff", "audio-x-generic"},
      {"alac", "audio-x-generic"},
      {"ape", "audio-x-generic"},
      {"flac", "audio-x-generic"},
      {"m4a", "audio-x-generic"},
      {"mid", "audio-x-generic"},
      {"midi", "audio-x-generic"},
      {"mp3", "audio-x-generic"},
      {"oga", "audio-x-generic"},
      {"ogg", "audio-x-generic"},
      {"opus", "audio-x-generic"},
      {"wav", "audio-x-generic"},
      {"wma", "audio-x-generic"},
      {"fon", "font-x-generic"},
      {"otf", "font-x-generic"},
      {"pfb", "font-x-generic"},
      {"ttf", "font-x-generic"},
      {"woff", "font-x-generic"},
      {"woff2", "font-x-generic"},
      {"avif", "image-x-generic"},
      {"bmp", "image-x-generic"},
      {"cr2", "image-x-generic"},
      {"dng", "image-x-generic"},
      {"gif", "image-x-generic"},
      {"heic", "image-x-generic"},
      {"heif", "image-x-generic"},
      {"ico", "image-x-generic"},
      {"jpeg", "image-x-generic"},
      {"jpg", "image-x-generic"},
      {"nef", "image-x-generic"},
      {"png", "image-x-generic"},
      {"psd", "image-x-generic"},
      {"raw", "image-x-generic"},
      {"tif", "image-x-generic"},
      {"tiff", "image-x-generic"},
      {"webp", "image-x-generic"},
      {"cue", "media-optical"},
      {"dmg", "media-optical"},
      {"img", "media-optical"},
      {"iso", "media-optical"},
      {"mdf", "media-optical"},
      {"nrg", "media-optical"},
      {"toast", "media-optical"},
      {"vhd", "media-optical"},
      {"vhdx", "media-optical"},
      {"vmdk", "media-optical"},
      {"7z", "package-x-generic"},
      {"apk", "package-x-generic"},
      {"arj", "package-x-generic"},
      {"bz2", "package-x-generic"},
      {"cab", "package-x-generic"},
      {"deb", "package-x-generic"},
      {"flatpak", "package-x-generic"},
      {"gz", "package-x-generic"},
      {"jar", "package-x-generic"},
      {"lz", "package-x-generic"},
      {"lzma", "package-x-generic"},
      {"nupkg", "package-x-generic"},
      {"pkg", "package-x-generic"},
      {"rar", "package-x-generic"},
      {"rpm", "package-x-generic"},
      {"snap", "package-x-generic"},
      {"tar", "package-x-generic"},
      {"tbz2", "package-x-generic"},
      {"tgz", "package-x-generic"},
      {"txz", "package-x-generic"},
      {"whl", "package-x-generic"},
      {"xz", "package-x-generic"},
      {"z", "package-x-generic"},
      {"zip", "package-x-generic"},
      {"zst", "package-x-generic"},
      {"htm", "text-html"},
      {"html", "text-html"},
      {"mht", "text-html"},
      {"mhtml", "text-html"},
      {"xhtml", "text-html"},
      {"xml", "text-html"},
      {"bash", "text-x-script"},
      {"bat", "text-x-script"},
      {"cmd", "text-x-script"},
      {"js", "text-x-script"},
      {"lua", "text-x-script"},
      {"mjs", "text-x-script"},
      {"php", "text-x-script"},
      {"pl", "text-x-script"},
      {"ps1", "text-x-script"},
      {"py", "text-x-script"},
      {"rb", "text-x-script"},
      {"sh", "text-x-script"},
      {"vbs", "text-x-script"},
      {"3gp", "video-x-generic"},
      {"asf", "video-x-generic"},
      {"avi", "video-x-generic"},
      {"flv", "video-x-generic"},
      {"m2ts", "video-x-generic"},
      {"m4v", "video-x-generic"},
      {"mkv", "video-x-generic"},
      {"mov", "video-x-generic"},
      {"mp4", "video-x-generic"},
      {"mpeg", "video-x-generic"},
      {"mpg", "video-x-generic"},
      {"ogv", "video-x-generic"},
      {"rm", "video-x-generic"},
      {"rmvb", "video-x-generic"},
      {"ts", "video-x-generic"},
      {"vob", "video-x-generic"},
      {"webm", "video-x-generic"},
      {"wmv", "video-x-generic"},
      {"vcard", "x-office-address-book"},
      {"vcf", "x-office-address-book"},
      {"ical", "x-office-calendar"},
      {"ics", "x-office-calendar"},
      {"vcs", "x-office-calendar"},
      {"azw", "x-office-document"},
      {"azw3", "x-office-document"},
      {"cbr", "x-office-document"},
      {"cbz", "x-office-document"},
      {"djvu", "x-office-document"},
      {"doc", "x-office-document"},
      {"docx", "x-office-document"},
      {"epub", "x-office-document"},
      {"fb2", "x-office-document"},
      {"mobi", "x-office-document"},
      {"odt", "x-office-document"},
      {"pages", "x-office-document"},
      {"pdf", "x-office-document"},
      {"rtf", "x-office-document"},
      {"wpd", "x-office-document"},
      {"xps", "x-office-document"},
      {"dot", "x-office-document-template"},
      {"dotx", "x-office-document-template"},
      {"ott", "x-office-document-template"},
      {"ai", "x-office-drawing"},
      {"eps", "x-office-drawing"},
      {"odg", "x-office-drawing"},
      {"svg", "x-office-drawing"},
      {"vsd", "x-office-drawing"},
      {"vsdx", "x-office-drawing"},
      {"otg", "x-office-drawing-template"},
      {"key", "x-office-presentation"},
      {"odp", "x-office-presentation"},
      {"pps", "x-office-presentation"},
      {"ppsx", "x-office-presentation"},
      {"ppt", "x-office-presentation"},
      {"pptx", "x-office-presentation"},
      {"otp", "x-office-presentation-template"},
      {"pot", "x-office-presentation-template"},
      {"potx", "x-office-presentation-template"},
      {"csv", "x-office-spreadsheet"},
      {"numbers", "x-office-spreadsheet"},
      {"ods", "x-office-spreadsheet"},
      {"tsv", "x-office-spreadsheet"},
      {"xls", "x-office-spreadsheet"},
      {"xlsm", "x-office-spreadsheet"},
      {"xlsx", "x-office-spreadsheet"},
      {"ots", "x-office-spreadsheet-template"},
      {"xlt", "x-office-spreadsheet-template"},
      {"xltx", "x-office-spreadsheet-template"},
  }};
  // The order is by bytes, so digits precede letters and "3gp" and "7z" come before "aac".
  // icon_name's binary search compares the same way and relies on it.
  std::ranges::sort(rows, {}, &NameRow::extension);
  return rows;
}();

// Maps an icon name from icon_name to the id used in a theme's icon set. Several names may share
// an id, as a document and its template do.
struct IdRow {
  std::string_view name;
  std::string_view id;
};

// Searched from the top, so the order of the rows is free as long as no name appears twice. A name
// without a row gets the generic id in theme_icon_id.
constexpr IdRow k_ids[] = {
    {"folder", "cat-folder"},
    {"folder-open", "cat-folder-open"},
    {"text-x-generic", "ft-text"},
    {"text-html", "ft-code"},
    {"text-x-script", "ft-code"},
    {"media-optical", "ft-disk-image"},
    {"font-x-generic", "ft-font"},
    {"video-x-generic", "ft-video"},
    {"audio-x-generic", "ft-audio"},
    {"image-x-generic", "ft-image"},
    {"x-office-drawing", "ft-image"},
    {"x-office-drawing-template", "ft-image"},
    {"package-x-generic", "ft-archive"},
    {"x-office-document", "ft-document"},
    {"x-office-document-template", "ft-document"},
    {"x-office-spreadsheet", "ft-spreadsheet"},
    {"x-office-spreadsheet-template", "ft-spreadsheet"},
    {"x-office-presentation", "ft-presentation"},
    {"x-office-presentation-template", "ft-presentation"},
    {"application-x-executable", "ft-executable"},
};

// Works on ASCII alone and ignores the locale, so the bytes of a UTF-8 letter pass through
// unchanged and a multi-byte character is never broken.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

std::size_t FileIconKeyHash::operator()(const FileIconKey& key) const noexcept {
  // Only Extension carries data, so its text is the whole hash. Equal keys have equal text and so
  // equal hashes, as the hash maps need.
  if (auto* ext = std::get_if<Extension>(&key))
    return std::hash<std::string>{}(ext->text);
  // The other kinds hash to their place in the variant: 0, 1 and 2. A clash with some extension's
  // hash does no harm, because maps still compare the keys themselves.
  return key.index();
}

FileIconKey icon_key(const FileIconSubject& subject) {
  if (std::holds_alternative<Folder>(subject))
    return FolderKey{};
  if (std::holds_alternative<FolderOpen>(subject))
    return FolderOpenKey{};
  // File is the one alternative left here, so the get cannot throw for a subject that holds a
  // value. The view points into the subject, and the text is copied only when the key is built.
  std::string_view name = std::get<File>(subject).name;
  // The folders are cut off before the dot is looked for; otherwise "conf.d/README" would give the
  // extension "d/README". A path that ends in a separator leaves an empty name and so no
  // extension.
  if (auto sep = name.find_last_of("/\\"); sep != std::string_view::npos)
    name.remove_prefix(sep + 1);
  // The last dot counts: "backup.tar.gz" gives "gz", not "tar.gz".
  auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".bashrc" has none; neither has
  // "notes." with nothing after the dot. The npos test comes first, as dot + 1 would wrap to 0 and
  // match an empty name.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
    return NoExtension{};
  std::string_view ext = name.substr(dot + 1);
  // Keeps to the 16 bytes that Extension promises. A long tail after a dot is treated as part of
  // the name, which also keeps such names from each making a cache key of their own.
  if (ext.size() > 16)
    return NoExtension{};
  Extension key{std::string(ext)};
  // Lower-cased in place, so "A.JPG" and "b.jpg" share one key, and with it one cache entry per
  // size.
  std::ranges::transform(key.text, key.text.begin(), ascii_lower);
  return key;
}

std::string_view icon_name(const FileIconKey& key) {
  if (std::holds_alternative<FolderKey>(key))
    return "folder";
  if (std::holds_alternative<FolderOpenKey>(key))
    return "folder-open";
  auto* ext = std::get_if<Extension>(&key);
  // The longest extension in k_names, "appimage", has 8 bytes, so longer ones skip the search.
  // Raise this limit when adding a longer row, or it will never be found.
  if (!ext || ext->text.size() > 8)
    return "text-x-generic";
  // lower_bound gives the first row not less than the text, which need not be a match: "jpe" lands
  // on "jpeg", and "zzz" lands past the end. Hence both tests that follow.
  auto it = std::ranges::lower_bound(k_names, std::string_view(ext->text), {}, &NameRow::extension);
  if (it == k_names.end() || it->extension != ext->text)
    return "text-x-generic";
  return it->name;
}

std::string_view theme_icon_id(const FileIconKey& key) {
  // These two are settled before the tables because icon_name would lose the difference: "pdf"
  // shares "x-office-document" with other documents, and "torrent" has no row and would come out
  // as plain text.
  if (auto* ext = std::get_if<Extension>(&key)) {
    if (ext->text == "pdf")
      return "ft-pdf";
    if (ext->text == "torrent")
      return "ft-torrent";
  }
  std::string_view name = icon_name(key);
  // A linear walk is enough for a table this short. NoExtension arrives here as "text-x-generic"
  // and so gets "ft-text", not the generic id.
  for (const IdRow& row : k_ids)
    if (row.name == name)
      return row.id;
  return "ft-generic"; // certificates, calendars and address books
}

} // namespace tov::fileicons
