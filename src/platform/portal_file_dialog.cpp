// The desktop's file dialogs through the XDG desktop portal's FileChooser
// (org.freedesktop.portal.FileChooser over the session bus): the portal shows
// the desktop's own dialog, also from inside a sandbox.

#include <atomic>
#include <random>

#include <gio/gio.h>

#include "platform/lazy_glib.hpp"

#include "platform/file_dialog.hpp"

namespace tov::platform {
namespace {

struct Waiting {
  GMainLoop* loop = nullptr;
  std::optional<std::filesystem::path> answer;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  const gchar** uris = nullptr;
  // 0: chosen; 1: cancelled; 2: ended otherwise.
  if (response == 0 && g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0]) {
    if (gchar* file = g_filename_from_uri(uris[0], nullptr, nullptr)) {
      waiting->answer = std::filesystem::path(file);
      g_free(file);
    }
  }
  g_free(uris);
  g_variant_unref(results);
  g_main_loop_quit(waiting->loop);
}

GVariant* filters_of(const DialogRequest& request) {
  GVariantBuilder filters;
  g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
  for (const auto& filter : request.filters) {
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    for (const auto& extension : filter.extensions)
      g_variant_builder_add(&patterns, "(us)", 0u,
                            (extension == "*" ? std::string("*") : "*." + extension).c_str());
    g_variant_builder_add(&filters, "(s@a(us))", filter.name.c_str(), g_variant_builder_end(&patterns));
  }
  return g_variant_builder_end(&filters);
}

std::string request_token() {
  static std::atomic<unsigned> counter{0};
  return "tov" + std::to_string(std::random_device{}() % 100000) + "_" + std::to_string(++counter);
}

class PortalDialogs final : public FileDialogs {
public:
  std::optional<std::filesystem::path> show(const DialogRequest& request) override {
    return ask(request).value_or(std::nullopt);
  }

  std::expected<std::optional<std::filesystem::path>, NoDialog> ask(const DialogRequest& request) override {
    // The dialog's answer arrives as a signal, dispatched on this thread's
    // own context so that no other thread's loop is involved.
    if (!gio_library().available())
      return std::unexpected(NoDialog{}); // no GIO, no portal
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto answer = ask_portal(request, context);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return answer;
  }

private:
  static std::expected<std::optional<std::filesystem::path>, NoDialog>
  ask_portal(const DialogRequest& request, GMainContext* context) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
      g_clear_error(&error);
      return std::unexpected(NoDialog{});
    }
    std::string token = request_token();
    std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
    for (char& c : sender)
      if (c == '.')
        c = '_';
    std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    Waiting waiting{g_main_loop_new(context, FALSE), std::nullopt};
    // Subscribed before the call, so that a quick answer is not missed.
    guint subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response", handle.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (request.kind == DialogKind::folder)
      g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
    if (!request.filters.empty())
      g_variant_builder_add(&options, "{sv}", "filters", filters_of(request));
    if (request.start_folder)
      g_variant_builder_add(&options, "{sv}", "current_folder",
                            g_variant_new_bytestring(request.start_folder->c_str()));
    if (request.file_name)
      g_variant_builder_add(&options, "{sv}", "current_name",
                            g_variant_new_string(request.file_name->c_str()));
    const char* method = request.kind == DialogKind::save_file ? "SaveFile" : "OpenFile";
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.FileChooser", method,
        g_variant_new("(ss@a{sv})", "", request.title.value_or("").c_str(), g_variant_builder_end(&options)),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, &error);
    const bool shown = reply != nullptr;
    if (reply) {
      const gchar* path = nullptr;
      g_variant_get(reply, "(&o)", &path);
      // Older portals ignore the token and name the request themselves.
      if (path && handle != path) {
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        subscription = g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response", path,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting, nullptr);
      }
      g_variant_unref(reply);
      g_main_loop_run(waiting.loop);
    } else {
      // No portal answers: no dialog was shown.
      g_clear_error(&error);
    }
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_loop_unref(waiting.loop);
    g_object_unref(bus);
    if (!shown)
      return std::unexpected(NoDialog{});
    return waiting.answer;
  }
};

} // namespace

std::shared_ptr<FileDialogs> portal_file_dialogs() {
  return std::make_shared<PortalDialogs>();
}

} // namespace tov::platform
