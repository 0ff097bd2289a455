#include "app/icons/mime.hpp"

#include <gio/gio.h>

#include <algorithm>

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
