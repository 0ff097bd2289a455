// The windows as a screen reader's own library reads them: libatspi, the
// client side of AT-SPI, talking to the accessibility registry
// (at-spi2-registryd) on a private bus started by the test, which the
// bridge registers the application with. The reader finds the application
// on the desktop, reads a long list's rows (their place and the row count),
// a meter's value and a drop-down list's chosen item, and hears the focused
// row move and another item chosen.
#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "access_views.hpp"
#include "app/winui/access.hpp"
#include "app/winui/access_bridge.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/text.hpp"
#include "input_frame.hpp"
#include "support/env_guard.hpp"
#include "support/private_bus.hpp"

extern char** environ;

namespace tov::access_bridge {
namespace {

constexpr const char* k_registry = "/usr/libexec/at-spi2-registryd";

// Runs the default main context, where libatspi and the bus watch deliver,
// until `done` holds or five seconds pass.
template <class Done> bool run_until(Done&& done) {
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline)
      return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

std::string name_of(AtspiAccessible* a) {
  gchar* name = atspi_accessible_get_name(a, nullptr);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

std::string attribute(AtspiAccessible* a, const char* key) {
  GHashTable* attributes = atspi_accessible_get_attributes(a, nullptr);
  if (!attributes)
    return {};
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, key));
  std::string out = value ? value : "";
  g_hash_table_unref(attributes);
  return out;
}

bool has_state(AtspiAccessible* a, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(a);
  const bool on = states && atspi_state_set_contains(states, state);
  if (states)
    g_object_unref(states);
  return on;
}

// The child of `parent` whose name is `name`, with a reference; null when
// none.
AtspiAccessible* child_named(AtspiAccessible* parent, const std::string& name) {
  const gint n = atspi_accessible_get_child_count(parent, nullptr);
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, nullptr);
    if (child && name_of(child) == name)
      return child;
    if (child)
      g_object_unref(child);
  }
  return nullptr;
}

AtspiAccessible* child_with_role(AtspiAccessible* parent, AtspiRole role) {
  const gint n = atspi_accessible_get_child_count(parent, nullptr);
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, nullptr);
    if (child && atspi_accessible_get_role(child, nullptr) == role)
      return child;
    if (child)
      g_object_unref(child);
  }
  return nullptr;
}

// What the listener heard: the event type, its source's name, its first
// detail and, for an event about another object, that object's name.
struct Heard {
  std::string type, source, object;
  int detail = 0;
};

void on_event(AtspiEvent* event, void* data) {
  Heard heard{event->type ? event->type : "", event->source ? name_of(event->source) : "", "",
              event->detail1};
  if (G_VALUE_HOLDS(&event->any_data, ATSPI_TYPE_ACCESSIBLE))
    if (auto* object = static_cast<AtspiAccessible*>(g_value_get_object(&event->any_data)))
      heard.object = name_of(object);
  static_cast<std::vector<Heard>*>(data)->push_back(std::move(heard));
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

class AtspiClient : public winui::InputFrame {
protected:
  AtspiClient() : bus_(std::string(TOV_TEST_FIXTURES) + "/access/session-bus.conf") {}

  void SetUp() override {
    if (bus_.address().empty())
      GTEST_SKIP() << "dbus-daemon did not start";
    if (!std::filesystem::exists(k_registry))
      GTEST_SKIP() << "no accessibility registry (at-spi2-core) on this machine";
    start_registry();
    ASSERT_FALSE(HasFatalFailure());
    // The reader's library finds the bus as the desktop tells it.
    bus_env_.emplace("AT_SPI_BUS_ADDRESS", bus_.address());
    ASSERT_EQ(atspi_init(), 0);
    auto made = Bridge::create(bus_.address(), "Tolvane", [] {});
    ASSERT_TRUE(made) << made.error();
    bridge_ = std::move(*made);
  }
  void TearDown() override {
    if (listener_) {
      for (const char* type : k_heard)
        atspi_event_listener_deregister(listener_, type, nullptr);
      g_object_unref(listener_);
    }
    // The reader's connection goes before the bus it is on.
    atspi_exit();
    bridge_.reset();
    if (registry_ > 0) {
      ::kill(registry_, SIGTERM);
      ::waitpid(registry_, nullptr, 0);
    }
    bus_env_.reset();
  }

  // The registry on the test's bus, waited for until it owns its name.
  void start_registry() {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        bus_.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    bool up = false;
    const guint watch = g_bus_watch_name_on_connection(
        bus, "org.a11y.atspi.Registry", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer up) { *static_cast<bool*>(up) = true; },
        nullptr, &up, nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("AT_SPI_BUS_ADDRESS=") &&
          !std::string_view(*e).starts_with("DISPLAY="))
        env.emplace_back(*e);
    env.push_back("AT_SPI_BUS_ADDRESS=" + bus_.address());
    std::vector<char*> envp;
    for (auto& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = k_registry;
    char* argv[] = {program.data(), nullptr};
    if (::posix_spawn(&registry_, k_registry, nullptr, nullptr, argv, envp.data()) != 0)
      registry_ = -1;
    EXPECT_GT(registry_, 0);
    EXPECT_TRUE(registry_ > 0 && run_until([&] { return up; })) << "the registry did not come up";
    g_bus_unwatch_name(watch);
    g_object_unref(bus);
  }

  // One frame, published as the one window "Downloads" at (0, 0), with the
  // events it queued.
  void frame_and_publish() {
    frame();
    test::publish_window(*bridge_, *context_, "Downloads", false, 0, 0);
  }

  // Listens for the events of `k_heard` from now on.
  void listen() {
    listener_ = atspi_event_listener_new(on_event, &heard_, nullptr);
    for (const char* type : k_heard)
      ASSERT_TRUE(atspi_event_listener_register(listener_, type, nullptr));
  }
  static constexpr const char* k_heard[] = {"object:active-descendant-changed",
                                            "object:state-changed:selected"};

  test::PrivateBus bus_;
  pid_t registry_ = -1;
  std::optional<tov::test::EnvGuard> bus_env_;
  std::vector<Heard> heard_;
  AtspiEventListener* listener_ = nullptr;
  std::unique_ptr<Bridge> bridge_;
};

TEST_F(AtspiClient, AScreenReaderReadsAndHearsTheListTheMeterAndTheDropDown) {
  const std::string_view items[] = {"Apple", "Banana", "Cherry"};
  std::size_t current = 1;
  std::size_t focus_row = 500;
  body = [&] {
    winui::caption(*ImGui::GetWindowDrawList(), 10, 20, "Category:", winui::colour(theme::Role::text));
    if (auto picked = winui::combo_box({80, 8, 200, 29}, items, current, true, "category"))
      current = *picked;
    winui::meter(*ImGui::GetWindowDrawList(), {10, 40, 110, 54}, 0.25F);
    // 1,000 rows, three of them with nodes around the focused one.
    test::describe_list(1000, 499, 501, focus_row);
  };
  frames(2);
  frame_and_publish();

  // The desktop lists the application once the registry took it in.
  AtspiAccessible* desktop = atspi_get_desktop(0);
  ASSERT_NE(desktop, nullptr);
  AtspiAccessible* app = nullptr;
  ASSERT_TRUE(run_until([&] { return (app = child_named(desktop, "Tolvane")) != nullptr; }))
      << "the application is not on the desktop";
  EXPECT_EQ(atspi_accessible_get_role(app, nullptr), ATSPI_ROLE_APPLICATION);
  AtspiAccessible* window = child_named(app, "Downloads");
  ASSERT_NE(window, nullptr);

  // The list: its rows tell their place and the number of rows; the
  // focused one is focused.
  AtspiAccessible* list = child_with_role(window, ATSPI_ROLE_LIST_BOX);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(name_of(list), "Downloads");
  EXPECT_TRUE(has_state(list, ATSPI_STATE_MANAGES_DESCENDANTS));
  ASSERT_EQ(atspi_accessible_get_child_count(list, nullptr), 3);
  for (gint i = 0; i < 3; ++i) {
    AtspiAccessible* row = atspi_accessible_get_child_at_index(list, i, nullptr);
    ASSERT_NE(row, nullptr);
    SCOPED_TRACE(name_of(row));
    EXPECT_EQ(attribute(row, "posinset"), std::to_string(500 + i));
    EXPECT_EQ(attribute(row, "setsize"), "1000");
    EXPECT_EQ(has_state(row, ATSPI_STATE_FOCUSED), i == 1);
    g_object_unref(row);
  }

  // The meter: a progress bar at a quarter.
  AtspiAccessible* level = child_with_role(window, ATSPI_ROLE_PROGRESS_BAR);
  ASSERT_NE(level, nullptr);
  AtspiValue* value = atspi_accessible_get_value_iface(level);
  ASSERT_NE(value, nullptr);
  EXPECT_DOUBLE_EQ(atspi_value_get_current_value(value, nullptr), 25);
  EXPECT_DOUBLE_EQ(atspi_value_get_maximum_value(value, nullptr), 100);
  g_object_unref(value);

  // The drop-down list: Banana is the chosen one of its three items.
  AtspiAccessible* combo = child_with_role(window, ATSPI_ROLE_COMBO_BOX);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(name_of(combo), "Category");
  AtspiSelection* selection = atspi_accessible_get_selection_iface(combo);
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(atspi_selection_get_n_selected_children(selection, nullptr), 1);
  AtspiAccessible* chosen = atspi_selection_get_selected_child(selection, 0, nullptr);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(name_of(chosen), "Banana");
  g_object_unref(chosen);

  // Listening: the focused row moves down, and the reader chooses Cherry.
  listen();
  ASSERT_FALSE(HasFatalFailure());
  // A call answered on the reader's connection: the bus has its match
  // rules before anything is sent.
  EXPECT_EQ(attribute(list, "setsize"), "1000");
  focus_row = 501;
  EXPECT_TRUE(atspi_selection_select_child(selection, 2, nullptr));
  for (const Incoming& r : bridge_->take_requests())
    winui::request_access_action(*context_, r.request);
  frame_and_publish();
  EXPECT_EQ(current, 2U);
  frame_and_publish(); // the box shows its new value
  const auto heard_of = [&](std::string_view type, std::string_view source) -> const Heard* {
    for (const Heard& h : heard_)
      if (h.type.starts_with(type) && h.source == source)
        return &h;
    return nullptr;
  };
  ASSERT_TRUE(run_until([&] {
    return heard_of("object:active-descendant-changed", "Downloads") &&
           heard_of("object:state-changed:selected", "Cherry");
  })) <<
      [&] {
        std::string all;
        for (const Heard& h : heard_)
          all += h.type + " from " + h.source + "; ";
        return all;
      }();
  EXPECT_EQ(heard_of("object:active-descendant-changed", "Downloads")->object, "file501.iso");
  EXPECT_EQ(heard_of("object:state-changed:selected", "Cherry")->detail, 1);
  chosen = atspi_selection_get_selected_child(selection, 0, nullptr);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(name_of(chosen), "Cherry");

  g_object_unref(chosen);
  for (GObject* o : {G_OBJECT(selection), G_OBJECT(combo), G_OBJECT(level), G_OBJECT(list), G_OBJECT(window),
                     G_OBJECT(app), G_OBJECT(desktop)})
    g_object_unref(o);
}

} // namespace
} // namespace tov::access_bridge
