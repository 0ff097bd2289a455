#include "platform/appearance.hpp"

#include <map>
#include <mutex>
#include <string>

#include <gio/gio.h>

#include "platform/lazy_glib.hpp"

namespace tov::platform {
namespace {

constexpr int k_timeout_ms = 200;

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

// What one question to the portal gave: its value, a refusal (no such key,
// no portal on the bus), or no answer in time.
enum class Asked { answered, refused, no_answer };
struct Reading {
  Asked outcome = Asked::refused;
  VariantPtr value;
};

// The value of org.freedesktop.appearance `key`, unwrapped from its variants.
// A portal that does not answer in time is not asked again by the older
// method: that would only double the wait.
Reading read_setting(GDBusConnection* bus, const char* key) {
  for (const char* method : {"ReadOne", "Read"}) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", method, g_variant_new("(ss)", "org.freedesktop.appearance", key),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, k_timeout_ms, nullptr, &error);
    if (!reply) {
      const bool timed_out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
      g_clear_error(&error);
      if (timed_out)
        return {Asked::no_answer, nullptr};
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
    return {Asked::answered, VariantPtr(value)};
  }
  return {};
}

VariantPtr copy(const VariantPtr& v) {
  return v ? VariantPtr(g_variant_ref(v.get())) : nullptr;
}

class PortalAppearance final : public Appearance {
public:
  explicit PortalAppearance(const std::optional<std::string>& bus_address) {
    if (!gio_library().available())
      return; // no GIO: the desktop's settings are not known
    GError* error = nullptr;
    if (bus_address)
      bus_ = g_dbus_connection_new_for_address_sync(
          bus_address->c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
    else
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
    VariantPtr v = read(bus_, "accent-color");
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
    VariantPtr v = read(bus_, key);
    if (!v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32))
      return std::nullopt;
    return g_variant_get_uint32(v.get());
  }

  // The portal's answer for `key`; when it gives none in time, the last one
  // it gave (a portal slow to answer now and then keeps the look it chose).
  VariantPtr read(GDBusConnection* bus, const char* key) {
    Reading reading = read_setting(bus, key);
    std::lock_guard lock(mutex_);
    VariantPtr& last = last_[key];
    if (reading.outcome == Asked::no_answer)
      return copy(last);
    last = copy(reading.value);
    return std::move(reading.value);
  }

  GDBusConnection* bus_ = nullptr;
  // Asked from the UI thread at the start and from the theme's worker.
  std::mutex mutex_;
  std::map<std::string, VariantPtr> last_;
};

} // namespace

std::unique_ptr<Appearance> desktop_appearance(const std::optional<std::string>& bus_address) {
  return std::make_unique<PortalAppearance>(bus_address);
}

} // namespace tov::platform
