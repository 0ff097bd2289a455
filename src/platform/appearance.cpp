#include "platform/appearance.hpp"

#include <gio/gio.h>

#include "platform/lazy_glib.hpp"

namespace tov::platform {
namespace {

constexpr int k_timeout_ms = 200;

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

// The value of org.freedesktop.appearance `key`, unwrapped from its variants.
VariantPtr read_setting(GDBusConnection* bus, const char* key) {
  for (const char* method : {"ReadOne", "Read"}) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", method, g_variant_new("(ss)", "org.freedesktop.appearance", key),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, k_timeout_ms, nullptr, &error);
    if (!reply) {
      g_clear_error(&error);
      continue;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    // The older Read wraps the value in one more variant.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(value);
      g_variant_unref(value);
      value = inner;
    }
    return VariantPtr(value);
  }
  return nullptr;
}

class PortalAppearance final : public Appearance {
public:
  PortalAppearance() {
    if (!gio_library().available())
      return; // no GIO: the desktop's settings are not known
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
  }
  ~PortalAppearance() override {
    if (bus_)
      g_object_unref(bus_);
  }
  PortalAppearance(const PortalAppearance&) = delete;
  PortalAppearance& operator=(const PortalAppearance&) = delete;

  std::optional<ColorScheme> color_scheme() override {
    auto v = read_u32("color-scheme");
    if (!v || *v > 2)
      return std::nullopt;
    return ColorScheme(*v);
  }

  std::optional<AccentColor> accent_color() override {
    if (!bus_)
      return std::nullopt;
    VariantPtr v = read_setting(bus_, "accent-color");
    if (!v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE("(ddd)")))
      return std::nullopt;
    AccentColor c;
    g_variant_get(v.get(), "(ddd)", &c.r, &c.g, &c.b);
    // Out of range means "no accent chosen".
    for (double x : {c.r, c.g, c.b})
      if (!(x >= 0 && x <= 1))
        return std::nullopt;
    return c;
  }

  std::optional<bool> high_contrast() override {
    auto v = read_u32("contrast");
    if (!v)
      return std::nullopt;
    return *v == 1;
  }

private:
  std::optional<unsigned> read_u32(const char* key) {
    if (!bus_)
      return std::nullopt;
    VariantPtr v = read_setting(bus_, key);
    if (!v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32))
      return std::nullopt;
    return g_variant_get_uint32(v.get());
  }

  GDBusConnection* bus_ = nullptr;
};

} // namespace

std::unique_ptr<Appearance> desktop_appearance() {
  return std::make_unique<PortalAppearance>();
}

} // namespace tov::platform
