// The desktop's appearance from the settings portal, against a private bus
// that the test starts and a stand-in portal on it: the scheme and the accent
// it gives; a question it is too slow to answer gives its last answer (asked
// once, not again by the older method); a key it no longer has, or no
// portal at all, gives none.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/appearance.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_bus.hpp"

namespace tov::platform {
namespace {

constexpr const char* k_settings_xml = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
</interface></node>)";

// Answers from its table; while held, keeps every question unanswered.
class StandInSettings {
public:
  explicit StandInSettings(const std::string& address)
      : service_(address, "org.freedesktop.portal.Desktop",
                 {{"/org/freedesktop/portal/desktop", k_settings_xml, &k_table}}, this) {}
  ~StandInSettings() {
    let_go();
    service_.stop();
    for (auto& [key, value] : values_)
      g_variant_unref(value);
  }
  bool owned() const { return service_.owned(); }
  void set(const std::string& key, GVariant* value) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) {
      g_variant_unref(it->second);
      values_.erase(it);
    }
    if (value)
      values_[key] = g_variant_ref_sink(value);
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  // Answers the questions kept meanwhile (with an error: their asker has
  // given up on them).
  void let_go() {
    std::vector<GDBusMethodInvocation*> kept;
    {
      std::lock_guard lock(mutex_);
      held_ = false;
      kept.swap(kept_);
    }
    for (GDBusMethodInvocation* invocation : kept)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "late");
  }
  int asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInSettings*>(data);
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &ns, &key);
    GVariant* value = nullptr;
    {
      std::lock_guard lock(self->mutex_);
      ++self->asked_;
      if (self->held_) {
        self->kept_.push_back(invocation);
        return;
      }
      if (auto it = self->values_.find(key); it != self->values_.end())
        value = g_variant_ref(it->second);
    }
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                 "no such key");
      return;
    }
    // The older Read wraps the value in one more variant.
    GVariant* out = std::string_view(method) == "Read" ? g_variant_new_variant(value) : value;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", out));
    g_variant_unref(value);
  }

  static constexpr GDBusInterfaceVTable k_table{on_call, nullptr, nullptr, {}};

  std::mutex mutex_;
  std::map<std::string, GVariant*> values_;
  std::vector<GDBusMethodInvocation*> kept_;
  bool held_ = false;
  int asked_ = 0;
  tov::test::StandInBus service_; // last: its thread ends first
};

TEST(Appearance, APortalTooSlowToAnswerKeepsItsLastAnswer) {
  tov::test::SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  StandInSettings portal(bus.address());
  ASSERT_TRUE(portal.owned());
  portal.set("color-scheme", g_variant_new_uint32(1));
  portal.set("accent-color", g_variant_new("(ddd)", 0.8, 0.1, 0.5));
  auto desktop = desktop_appearance(bus.address());
  EXPECT_EQ(desktop->color_scheme(), ColorScheme::prefer_dark);
  ASSERT_TRUE(desktop->accent_color());
  EXPECT_DOUBLE_EQ(desktop->accent_color()->r, 0.8);

  portal.hold();
  const int asked = portal.asked();
  EXPECT_EQ(desktop->color_scheme(), ColorScheme::prefer_dark) << "the last answer, not \"light\"";
  EXPECT_EQ(portal.asked(), asked + 1) << "asked once, not again by the older method";
  ASSERT_TRUE(desktop->accent_color());
  EXPECT_DOUBLE_EQ(desktop->accent_color()->g, 0.1);
  portal.let_go();

  // A key the portal no longer has gives none, and so does the next time-out.
  portal.set("accent-color", nullptr);
  EXPECT_FALSE(desktop->accent_color());
  portal.hold();
  EXPECT_FALSE(desktop->accent_color());
  portal.let_go();
  portal.set("color-scheme", g_variant_new_uint32(2));
  EXPECT_EQ(desktop->color_scheme(), ColorScheme::prefer_light);
}

TEST(Appearance, NoPortalOrNoAnswerYetTellsNothing) {
  tov::test::SessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  {
    auto desktop = desktop_appearance(bus.address());
    EXPECT_FALSE(desktop->color_scheme()) << "no portal on the bus";
    EXPECT_FALSE(desktop->accent_color());
    EXPECT_FALSE(desktop->high_contrast());
  }
  StandInSettings portal(bus.address());
  ASSERT_TRUE(portal.owned());
  portal.set("color-scheme", g_variant_new_uint32(1));
  portal.hold();
  auto desktop = desktop_appearance(bus.address());
  EXPECT_FALSE(desktop->color_scheme()) << "never answered";
  portal.let_go();
  EXPECT_EQ(desktop->color_scheme(), ColorScheme::prefer_dark);
}

} // namespace
} // namespace tov::platform
