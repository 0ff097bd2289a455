#include "app/icons/mime.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <pugixml.hpp>

#include "i18n/i18n.hpp"
#include "platform/folders.hpp"

namespace tov::fileicons {

std::string mime_type_for_name(std::string_view file_name) {
  std::string name(file_name);
  gboolean uncertain = false;
  gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  std::string out = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return out;
}

namespace {

// The folders shared-mime-info's database lies in, the user's first.
std::vector<std::filesystem::path> mime_folders() {
  std::vector<std::filesystem::path> folders;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
    folders.emplace_back(home);
  else if (const char* user = std::getenv("HOME"); user && *user)
    folders.push_back(std::filesystem::path(user) / ".local/share");
  for (std::filesystem::path& shared : platform::data_dirs())
    folders.push_back(std::move(shared));
  return folders;
}

// The database's language tag of a language code: "pt-br" is "pt_BR".
std::string mime_language(std::string_view code) {
  std::string tag(code);
  if (const auto dash = tag.find('-'); dash != std::string::npos) {
    tag[dash] = '_';
    for (std::size_t i = dash + 1; i < tag.size(); ++i)
      tag[i] = char(std::toupper(static_cast<unsigned char>(tag[i])));
  }
  return tag;
}

// The type's comment in the language, else its untranslated one; read from
// the type's own file of the database ("application/pdf.xml").
std::string mime_comment(std::string_view mime, std::string_view language) {
  if (mime.empty() || mime.find("..") != std::string_view::npos)
    return {};
  const std::string tag = mime_language(language);
  for (const std::filesystem::path& folder : mime_folders()) {
    pugi::xml_document document;
    const std::filesystem::path file = folder / "mime" / (std::string(mime) + ".xml");
    if (!document.load_file(file.c_str()))
      continue;
    std::string plain, translated;
    for (pugi::xml_node comment : document.child("mime-type").children("comment")) {
      const std::string_view lang = comment.attribute("xml:lang").value();
      if (lang.empty() && plain.empty())
        plain = comment.text().get();
      else if (!tag.empty() && lang == tag && translated.empty())
        translated = comment.text().get();
    }
    if (!translated.empty())
      return translated;
    if (!plain.empty())
      return plain;
  }
  return {};
}

} // namespace

std::string type_description_for_name(std::string_view file_name) {
  // NOTE: GIO's own g_content_type_get_description leaks a few blocks once
  // a type's comment has been looked up and a guess follows (GLib 2.74);
  // the comment is read from the same database here instead.
  static std::map<std::string, std::string, std::less<>> known; // by MIME type and language
  std::string name(file_name);
  gboolean uncertain = false;
  gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  gchar* mime =
      type && !uncertain && !g_content_type_is_unknown(type) ? g_content_type_get_mime_type(type) : nullptr;
  std::string out;
  if (mime) {
    const std::string_view language = i18n::current_language_code();
    const std::string key = std::string(mime) + "|" + std::string(language);
    auto at = known.find(key);
    if (at == known.end())
      at = known.emplace(key, mime_comment(mime, language)).first;
    out = at->second;
  }
  g_free(mime);
  g_free(type);
  return out;
}

std::vector<std::string> mime_icon_names(std::string_view mime_type) {
  std::string mime(mime_type);
  std::vector<std::string> names;
  gchar* type = g_content_type_from_mime_type(mime.c_str());
  if (!type)
    return names;
  if (GIcon* icon = g_content_type_get_icon(type)) {
    if (G_IS_THEMED_ICON(icon))
      for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n)
        names.emplace_back(*n);
    g_object_unref(icon);
  }
  if (gchar* generic = g_content_type_get_generic_icon_name(type)) {
    if (std::find(names.begin(), names.end(), generic) == names.end())
      names.emplace_back(generic);
    g_free(generic);
  }
  g_free(type);
  return names;
}

} // namespace tov::fileicons
