#include "platform/open_with.hpp"

#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "platform/bus_call.hpp"
#include "platform/lazy_glib.hpp"

namespace tov::platform {
namespace {

// How much of the file the type is guessed from.
constexpr std::size_t k_sniffed_bytes = 4096;

std::string text_of(const char* text) {
  return text ? std::string(text) : std::string();
}

} // namespace

std::expected<void, std::string> choose_program_for(const std::filesystem::path& path,
                                                    const std::optional<std::string>& bus_address) {
  if (!gio_library().available())
    return std::unexpected(gio_library().unavailable_text());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return std::unexpected(std::error_code(errno, std::generic_category()).message());
  GError* error = nullptr;
  GUnixFDList* fds = g_unix_fd_list_new();
  const gint index = g_unix_fd_list_append(fds, fd, &error);
  ::close(fd); // the list holds its own copy
  std::expected<void, std::string> asked;
  if (index >= 0) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "ask", g_variant_new_boolean(TRUE));
    asked = call_bus({"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                      "org.freedesktop.portal.OpenURI", "OpenFile",
                      g_variant_new("(sha{sv})", "", index, &options), G_VARIANT_TYPE("(o)"), fds},
                     bus_address);
  } else {
    asked = std::unexpected(text_of(error ? error->message : "no descriptor"));
    g_clear_error(&error);
  }
  g_object_unref(fds);
  return asked;
}

std::string content_type_of(const std::filesystem::path& path) {
  if (!gio_library().available())
    return "application/octet-stream";
  std::array<char, k_sniffed_bytes> head{};
  std::ifstream in(path, std::ios::binary);
  in.read(head.data(), head.size());
  const auto got = static_cast<gsize>(in.gcount());
  gchar* type = g_content_type_guess(path.filename().c_str(), reinterpret_cast<const guchar*>(head.data()),
                                     got, nullptr);
  std::string text = text_of(type);
  g_free(type);
  return text;
}

std::vector<Program> programs_for(const std::filesystem::path& path) {
  std::vector<Program> programs;
  if (!gio_library().available())
    return programs;
  const std::string type = content_type_of(path);
  GAppInfo* chosen = g_app_info_get_default_for_type(type.c_str(), FALSE);
  const std::string default_id = chosen ? text_of(g_app_info_get_id(chosen)) : std::string();
  if (chosen)
    g_object_unref(chosen);
  GList* all = g_app_info_get_all_for_type(type.c_str());
  for (GList* at = all; at; at = at->next) {
    auto* info = static_cast<GAppInfo*>(at->data);
    Program program{text_of(g_app_info_get_id(info)), text_of(g_app_info_get_name(info)), false};
    program.is_default = !default_id.empty() && program.id == default_id;
    const bool listed = g_app_info_should_show(info) && !program.id.empty();
    g_object_unref(info);
    if (!listed)
      continue;
    if (program.is_default)
      programs.insert(programs.begin(), std::move(program));
    else
      programs.push_back(std::move(program));
  }
  g_list_free(all);
  return programs;
}

std::expected<void, std::string> open_with_program(const std::string& id, const std::filesystem::path& path) {
  if (!gio_library().available())
    return std::unexpected(gio_library().unavailable_text());
  GDesktopAppInfo* program = g_desktop_app_info_new(id.c_str());
  if (!program)
    return std::unexpected(id + " is not a program on this computer");
  GFile* file = g_file_new_for_path(path.c_str());
  GList files{file, nullptr, nullptr}; // one link, on the stack
  GError* error = nullptr;
  const bool started = g_app_info_launch(reinterpret_cast<GAppInfo*>(program), &files, nullptr, &error);
  g_object_unref(file);
  g_object_unref(program);
  if (started)
    return {};
  std::string text = text_of(error ? error->message : "it did not start");
  g_clear_error(&error);
  return std::unexpected(std::move(text));
}

} // namespace tov::platform
