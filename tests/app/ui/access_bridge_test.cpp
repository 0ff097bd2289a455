// The accessibility tree as a screen reader reads it over AT-SPI: a small
// dialog's widgets published by the bridge on a private bus started by the
// test, read back with gdbus (the application, the window, each node's
// name, role and states) and clicked through the Action interface.
#include "app/winui/access_bridge.hpp"

#include <atomic>
#include <functional>
#include <regex>

#include <atspi/atspi-constants.h>
#include <fmt/format.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "access_views.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/tab_strip.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "base/thread.hpp"
#include "input_frame.hpp"
#include "support/command_output.hpp"
#include "support/private_bus.hpp"

namespace tov::access_bridge {
namespace {

using test::output_of;

// Takes the object paths out of the text gdbus prints, where they stand in single quotes; the
// capture group leaves the quotes off. They come in the order of the reply, so an index into the
// result is the child's index. An error reply that quotes no such path gives an empty list.
std::vector<std::string> paths_in(const std::string& reply) {
  std::vector<std::string> out;
  const std::regex path(R"('(/org/a11y/atspi/accessible/[^']+)')");
  for (auto it = std::sregex_iterator(reply.begin(), reply.end(), path); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

// Takes the whole decimal numbers out of a gdbus reply. The word boundaries keep the type names
// out: in "uint32 5" the 32 follows a letter, so the result is just 5. A minus sign is lost and
// "7.0" would give 7 and 0, so fractions are compared as text instead.
std::vector<unsigned long> numbers_in(const std::string& reply) {
  std::vector<unsigned long> out;
  const std::regex number(R"(\b(\d+)\b)");
  for (auto it = std::sregex_iterator(reply.begin(), reply.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoul((*it)[1].str()));
  return out;
}

// AT-SPI sends the state set as two 32-bit words, the low one first. State 35, for example, is bit
// 3 of the second word. The size check comes before the indexing, so a reply without exactly two
// numbers counts as the state not being set.
bool has_state(const std::vector<unsigned long>& words, AtspiStateType state) {
  const auto n = static_cast<unsigned>(state);
  return words.size() == 2 && (words[n / 32] & (1UL << (n % 32))) != 0;
}

// The AT-SPI object events on a bus, as a screen reader listens for them.
class EventLog {
public:
  struct Event {
    std::string path, member, kind;
    int detail = 0;
    std::string object; // any_data when it names an object: its path
  };
  // Opens a connection of its own to the bus, so the log has its own name there and listens like a
  // separate client. Signals are delivered through the main context of the constructing thread,
  // which take and settle run; nothing reaches events_ between those calls.
  explicit EventLog(const std::string& address) {
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // On failure bus_ stays null, and the destructor then has nothing to release.
    if (!bus_)
      return;
    // The null sender, member, path and first argument match any value, so the log hears all the
    // object events on the bus. The callback gets this object's address as its user data.
    subscription_ =
        g_dbus_connection_signal_subscribe(bus_, nullptr, ATSPI_DBUS_INTERFACE_EVENT_OBJECT, nullptr, nullptr,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    // A round trip: the bus has our match rule before anything is sent.
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    if (reply)
      g_variant_unref(reply);
  }
  ~EventLog() {
    if (bus_) {
      // The subscription goes first: its callback holds a raw pointer to this log, and the call
      // needs the connection that the next line releases.
      g_dbus_connection_signal_unsubscribe(bus_, subscription_);
      g_object_unref(bus_);
    }
  }
  // A copy would release the same connection a second time, while the subscription would still
  // point at the first log. Declaring these also leaves the class without a move.
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // The first event of `member` from `path` not taken yet, waiting for it
  // up to five seconds.
  std::optional<Event> take(const std::string& path, const std::string& member) {
    // GLib's monotonic clock counts in microseconds, and changes to the system's time don't affect
    // it.
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    // The stored events are searched before the deadline is checked, so one that came in during
    // the last pass is still found. Events that don't match stay stored, which lets a test take
    // them in a different order from the one they were sent in.
    while (true) {
      for (auto it = events_.begin(); it != events_.end(); ++it)
        if (it->path == path && it->member == member) {
          // The event is copied out first, because erase invalidates the iterator.
          Event e = *it;
          events_.erase(it);
          return e;
        }
      if (g_get_monotonic_time() > deadline)
        return std::nullopt;
      // FALSE makes this return at once when nothing is pending, so the deadline above is looked
      // at again even on a silent bus.
      g_main_context_iteration(nullptr, FALSE);
    }
  }
  // Everything `sender` sent before now, taken: a call answered by it
  // comes after its earlier events.
  std::vector<Event> settle(const std::string& sender) {
    // The property's value doesn't matter, just the reply's place in the order: D-Bus delivers one
    // sender's messages in the order they were sent, so the signals sent before the reply have
    // arrived by the time it does.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, sender.c_str(), "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", ATSPI_DBUS_INTERFACE_ACCESSIBLE, "Name"), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000,
        nullptr, nullptr);
    if (reply)
      g_variant_unref(reply);
    // The blocking call doesn't run the signal callbacks; they wait in the main context until this
    // loop dispatches them.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // Hands over the stored events and leaves the list empty, so a later take sees just what was
    // sent afterwards.
    return std::exchange(events_, {});
  }

private:
  static void on_signal(GDBusConnection*, const char*, const char* path, const char*, const char* member,
                        GVariant* params, gpointer self) {
    // In the format, &s borrows its string from params, while v and @a{sv} each return a new
    // reference that is released below. The Event copies the borrowed strings, so it stays valid
    // after params is gone.
    const char* kind = nullptr;
    gint32 detail = 0, detail2 = 0;
    GVariant* data = nullptr;
    GVariant* props = nullptr;
    g_variant_get(params, "(&siiv@a{sv})", &kind, &detail, &detail2, &data, &props);
    Event e{path, member, kind, detail, {}};
    // The type is checked before unpacking, because any_data can hold other kinds of value. The
    // pair is a bus name and an object path; just the path is kept, and for other types object
    // stays empty.
    if (g_variant_is_of_type(data, G_VARIANT_TYPE("(so)"))) {
      const char* name = nullptr;
      const char* object = nullptr;
      g_variant_get(data, "(&s&o)", &name, &object);
      e.object = object;
    }
    g_variant_unref(data);
    g_variant_unref(props);
    // This runs inside the main context iterations of take and settle, on the test's own thread,
    // so events_ needs no lock.
    static_cast<EventLog*>(self)->events_.push_back(std::move(e));
  }

  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::vector<Event> events_;
};

class AccessBridge : public winui::InputFrame {
protected:
  // The default body draws three widgets whose order the first test relies on when it indexes the
  // nodes. It reads remember through this, so a click on the check box in one frame changes what
  // the next one draws.
  AccessBridge() : bus_(std::string(TOV_TEST_FIXTURES) + "/access/session-bus.conf") {
    body = [this] {
      (void)winui::push_button({10, 10, 110, 33}, "&Save && close", winui::ButtonKind::normal, true);
      (void)winui::check_box(10, 50, remember, "&Remember", true);
      (void)winui::radio_button(10, 70, false, "Second", false);
    };
  }
  // Both a skip and a failed assertion here keep the test body from running, so the tests can use
  // bridge_ without checking it for null.
  void SetUp() override {
    if (bus_.address().empty())
      GTEST_SKIP() << "dbus-daemon did not start";
    auto made = Bridge::create(bus_.address(), "Tolvane", [this] { ++wakes; });
    ASSERT_TRUE(made) << made.error();
    bridge_ = std::move(*made);
  }
  // One frame, and what it described published as a dialog at (100, 50),
  // with the events it queued.
  void frame_and_publish() {
    frame();
    // Widget rects are relative to the window, so the corner is added to them in what the bridge
    // reports: the button at 10, 10 to 110, 33 reads as x 100 + 10 = 110, y 50 + 10 = 60, width
    // 100 and height 23.
    test::publish_window(*bridge_, *context_, "Remember the download", true, 100, 50);
  }
  // Asks the bridge from a separate gdbus process and returns what it prints. Because of 2>&1 a
  // D-Bus error is part of that text, and tests can look for it. The arguments are pasted in
  // unquoted, so "1 4" passes two of them; a negative number needs "--" in front so that gdbus
  // doesn't take it for an option.
  std::string call(const std::string& path, const std::string& method, const std::string& args = "") const {
    return output_of(fmt::format("gdbus call --address '{}' --dest {} --object-path {} --method {} {} 2>&1",
                                 bus_.address(), bridge_->bus_name(), path, method, args));
  }
  std::string property(const std::string& path, const std::string& name) const {
    return call(path, "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible " + name);
  }

  // Members are destroyed in reverse order, so the bridge goes before the bus it is connected to.
  test::PrivateBus bus_;
  std::unique_ptr<Bridge> bridge_;
  // Atomic, because the bridge has a thread of its own and the callback that counts here may run
  // off the test's thread.
  std::atomic<int> wakes = 0;
  bool remember = true;
};

TEST_F(AccessBridge, AScreenReaderReadsTheWindowsAndTheirWidgets) {
  frames(2);
  frame_and_publish();
  const std::string root = "/org/a11y/atspi/accessible/root";
  EXPECT_NE(property(root, "Name").find("'Tolvane'"), std::string::npos);
  EXPECT_EQ(numbers_in(call(root, "org.a11y.atspi.Accessible.GetRole")),
            std::vector<unsigned long>{ATSPI_ROLE_APPLICATION});
  const auto windows = paths_in(call(root, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(windows.size(), 1U);
  EXPECT_NE(property(windows[0], "Name").find("'Remember the download'"), std::string::npos);
  EXPECT_EQ(numbers_in(call(windows[0], "org.a11y.atspi.Accessible.GetRole")),
            std::vector<unsigned long>{ATSPI_ROLE_DIALOG});
  EXPECT_NE(property(windows[0], "Parent").find(root), std::string::npos);

  struct Want {
    std::string name;
    unsigned role;
    bool enabled;
    bool checked;
  };
  // The rows follow the order in which the body draws the widgets. The names are without the
  // markup of the labels: in "&Save && close" the single ampersand disappears and the doubled one
  // becomes one, giving "Save & close".
  const std::vector<Want> want = {
      {"Save & close", ATSPI_ROLE_PUSH_BUTTON, true, false},
      {"Remember", ATSPI_ROLE_CHECK_BOX, true, true},
      {"Second", ATSPI_ROLE_RADIO_BUTTON, false, false},
  };
  const auto nodes = paths_in(call(windows[0], "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(nodes.size(), want.size());
  EXPECT_EQ(numbers_in(property(windows[0], "ChildCount")), std::vector<unsigned long>{want.size()});
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_NE(property(nodes[i], "Name").find("'" + want[i].name + "'"), std::string::npos)
        << property(nodes[i], "Name");
    EXPECT_EQ(numbers_in(call(nodes[i], "org.a11y.atspi.Accessible.GetRole")),
              std::vector<unsigned long>{want[i].role});
    // AT-SPI has two states for a usable widget, enabled and sensitive, and both must follow the
    // widget's flag. Showing is expected of the disabled radio button too, since it is still
    // drawn.
    const auto states = numbers_in(call(nodes[i], "org.a11y.atspi.Accessible.GetState"));
    EXPECT_EQ(has_state(states, ATSPI_STATE_ENABLED), want[i].enabled);
    EXPECT_EQ(has_state(states, ATSPI_STATE_SENSITIVE), want[i].enabled);
    EXPECT_EQ(has_state(states, ATSPI_STATE_CHECKED), want[i].checked);
    EXPECT_TRUE(has_state(states, ATSPI_STATE_SHOWING));
    EXPECT_EQ(numbers_in(call(nodes[i], "org.a11y.atspi.Accessible.GetIndexInParent")),
              std::vector<unsigned long>{i});
  }
  // The button's place on the screen: the window's corner plus its rect.
  EXPECT_EQ(numbers_in(call(nodes[0], "org.a11y.atspi.Component.GetExtents", "0")),
            (std::vector<unsigned long>{110, 60, 100, 23}));

  // Clicking the check box through its action unticks it in the next frame;
  // the disabled radio button refuses.
  EXPECT_NE(call(nodes[1], "org.a11y.atspi.Action.DoAction", "0").find("true"), std::string::npos);
  EXPECT_NE(call(nodes[2], "org.a11y.atspi.Action.DoAction", "0").find("false"), std::string::npos);
  // The number of wake calls isn't fixed, so this asks for at least one; the exact check is on the
  // queue below.
  EXPECT_GE(wakes.load(), 1);
  // A true from DoAction means that the request was queued, not that the widget has acted. One
  // entry is expected although two actions were called, since the refused one must not be queued.
  const auto requests = bridge_->take_requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].window, 0U);
  for (const Incoming& r : requests)
    winui::request_access_action(*context_, r.request);
  // The requests have to reach the context before this frame, because the check box acts on its
  // click while it is drawn. Its node is then read again at the path found earlier, so a path must
  // stay the same from one publish to the next.
  frame_and_publish();
  EXPECT_FALSE(remember);
  const auto states = numbers_in(call(nodes[1], "org.a11y.atspi.Accessible.GetState"));
  EXPECT_FALSE(has_state(states, ATSPI_STATE_CHECKED));

  // A window that has closed leaves no objects behind.
  bridge_->publish({}, {});
  EXPECT_TRUE(paths_in(call(root, "org.a11y.atspi.Accessible.GetChildren")).empty());
  // The old path now answers with a D-Bus error, which gdbus prints as text starting with "Error".
  EXPECT_NE(property(nodes[0], "Name").find("Error"), std::string::npos);
}

// A node of the window whose Name property holds `name`.
std::string node_named(const std::function<std::string(const std::string&, const std::string&)>& property,
                       const std::vector<std::string>& nodes, const std::string& name) {
  // The quotes are part of the search, so "Files" doesn't match a node called "All Files". Each
  // look is a call over the bus, and the first match ends the search. The reader is passed in
  // because the fixture's property method is a protected member.
  for (const std::string& n : nodes)
    if (property(n, "Name").find("'" + name + "'") != std::string::npos)
      return n;
  // No match gives an empty string, which the tests assert against before they use it as a path.
  return {};
}

// What a screen reader reads of text boxes (the text, the caret and the
// selection; a password only as stars), number fields (their value and
// range) and tab strips (which tab is chosen, and choosing another).
TEST_F(AccessBridge, TextValueAndSelectionAsAScreenReaderReadsThem) {
  // The é makes the text 11 characters but 12 bytes in UTF-8, so the offsets checked below tell
  // the two ways of counting apart.
  std::string address = "h\u00e9llo world";
  std::string secret = "hunter2";
  std::string count = "7";
  std::size_t page = 1;
  const winui::TabSpec tabs[3] = {
      {"General", 2, 62, 4, 60},
      {"Files", 61, 111, 63, 109},
      {"Peers", 110, 160, 112, 158},
  };
  // The lambda holds references to the locals above, so typing, clicks and a chosen tab change
  // what the next frame draws. The boxes get their accessible names from the captions beside them,
  // without the colon.
  body = [&] {
    winui::caption(*ImGui::GetWindowDrawList(), 10, 20, "Address:", winui::colour(theme::Role::text));
    (void)winui::text_field({70, 8, 270, 31}, address, true, false);
    winui::caption(*ImGui::GetWindowDrawList(), 10, 50, "Password:", winui::colour(theme::Role::text));
    (void)winui::text_field({70, 38, 270, 61}, secret, true, true);
    winui::caption(*ImGui::GetWindowDrawList(), 10, 80, "Connections:", winui::colour(theme::Role::text));
    (void)winui::number_field({90, 68, 150, 91}, count, 1, 16, true);
    if (auto picked = winui::tab_strip(0, {10, 100, 390, 290}, tabs, page))
      page = *picked;
  };
  frames(2);
  // The address box focused with the caret after "h\u00e9l" and "llo" selected
  // backwards: shift+left three times from the end of "h\u00e9llo".
  click(75, 20);
  // The click near the left edge puts the caret at the start, and six steps take it to offset 6,
  // behind the space. Three steps back with shift held then leave the caret at 3 and the selection
  // from 3 to 6.
  for (int i = 0; i < 6; ++i)
    press(winui::right);
  for (int i = 0; i < 3; ++i)
    press(winui::left, false, true);
  frame_and_publish();

  const std::string root = "/org/a11y/atspi/accessible/root";
  const auto windows = paths_in(call(root, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(windows.size(), 1U);
  const auto nodes = paths_in(call(windows[0], "org.a11y.atspi.Accessible.GetChildren"));
  const auto prop = [&](const std::string& path, const std::string& name) { return property(path, name); };
  const std::string box = node_named(prop, nodes, "Address");
  ASSERT_FALSE(box.empty()) << call(windows[0], "org.a11y.atspi.Accessible.GetChildren");
  // The fixture's property method reads from the Accessible interface; the count and the caret
  // belong to the Text interface, which has to be named in the call.
  const auto text_property = [&](const std::string& path, const std::string& name) {
    return call(path, "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Text " + name);
  };
  EXPECT_NE(call(box, "org.a11y.atspi.Accessible.GetInterfaces").find("org.a11y.atspi.Text"),
            std::string::npos);
  EXPECT_EQ(numbers_in(text_property(box, "CharacterCount")), std::vector<unsigned long>{11});
  EXPECT_EQ(numbers_in(text_property(box, "CaretOffset")), std::vector<unsigned long>{3});
  // An end of -1 stands for the end of the text.
  EXPECT_NE(call(box, "org.a11y.atspi.Text.GetText", "-- 0 -1").find("h\u00e9llo world"), std::string::npos);
  // The end offset is exclusive: 1 to 4 covers the characters 1, 2 and 3.
  EXPECT_NE(call(box, "org.a11y.atspi.Text.GetText", "1 4").find("'\u00e9ll'"), std::string::npos);
  EXPECT_EQ(numbers_in(call(box, "org.a11y.atspi.Text.GetCharacterAtOffset", "1")),
            std::vector<unsigned long>{0xE9});
  EXPECT_EQ(numbers_in(call(box, "org.a11y.atspi.Text.GetNSelections")), std::vector<unsigned long>{1});
  // The range comes with its lower offset first, although the selection was made backwards and the
  // caret is at its start.
  EXPECT_EQ(numbers_in(call(box, "org.a11y.atspi.Text.GetSelection", "0")),
            (std::vector<unsigned long>{3, 6}));
  const auto states = numbers_in(call(box, "org.a11y.atspi.Accessible.GetState"));
  EXPECT_TRUE(has_state(states, ATSPI_STATE_EDITABLE));
  EXPECT_TRUE(has_state(states, ATSPI_STATE_FOCUSED));

  // The password box never shows its text.
  const std::string password = node_named(prop, nodes, "Password");
  ASSERT_FALSE(password.empty());
  const std::string masked = call(password, "org.a11y.atspi.Text.GetText", "-- 0 -1");
  EXPECT_EQ(masked.find("hunter2"), std::string::npos) << masked;
  // One star for each of the seven characters: the length can be heard, the letters can't.
  EXPECT_NE(masked.find("'*******'"), std::string::npos) << masked;

  const std::string number = node_named(prop, nodes, "Connections");
  ASSERT_FALSE(number.empty());
  const auto value = [&](const std::string& name) {
    return call(number, "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Value " + name);
  };
  // The value is a double, which gdbus prints as 7.0, so the text is compared, with the angle
  // brackets of the variant around it. The box itself holds the string "7".
  EXPECT_NE(value("CurrentValue").find("<7.0>"), std::string::npos) << value("CurrentValue");
  // The range is the 1 and 16 that the body passes to number_field.
  EXPECT_NE(value("MinimumValue").find("<1.0>"), std::string::npos);
  EXPECT_NE(value("MaximumValue").find("<16.0>"), std::string::npos);
  EXPECT_NE(value("MinimumIncrement").find("<1.0>"), std::string::npos);

  // The tab list: "Files" is chosen; choosing "Peers" is a click on it that
  // the strip acts on in the next frame.
  std::string list;
  // The strip has no caption to find it by, so it is looked up by its role among the window's
  // children.
  for (const std::string& n : nodes)
    if (numbers_in(call(n, "org.a11y.atspi.Accessible.GetRole")) ==
        std::vector<unsigned long>{ATSPI_ROLE_PAGE_TAB_LIST})
      list = n;
  ASSERT_FALSE(list.empty());
  const auto tab_nodes = paths_in(call(list, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(tab_nodes.size(), 3U);
  EXPECT_NE(property(tab_nodes[0], "Name").find("'General'"), std::string::npos) << "in their order";
  const auto selection = [&](const std::string& name) {
    return call(list, "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Selection " + name);
  };
  EXPECT_EQ(numbers_in(selection("NSelectedChildren")), std::vector<unsigned long>{1});
  // GetSelectedChild counts among the selected children, so 0 is the one chosen tab, whatever its
  // place. IsChildSelected and SelectChild below take the index among all the children instead.
  EXPECT_NE(call(list, "org.a11y.atspi.Selection.GetSelectedChild", "0").find(tab_nodes[1]),
            std::string::npos);
  EXPECT_NE(call(list, "org.a11y.atspi.Selection.IsChildSelected", "1").find("true"), std::string::npos);
  EXPECT_NE(call(list, "org.a11y.atspi.Selection.IsChildSelected", "2").find("false"), std::string::npos);
  EXPECT_NE(call(list, "org.a11y.atspi.Selection.SelectChild", "2").find("true"), std::string::npos);
  // The strip has three tabs, so index 7 is out of range and must be refused.
  EXPECT_NE(call(list, "org.a11y.atspi.Selection.SelectChild", "7").find("false"), std::string::npos);
  for (const Incoming& r : bridge_->take_requests())
    winui::request_access_action(*context_, r.request);
  frame_and_publish();
  // The strip was drawn with page still at 1 in this frame and returned the choice, which the body
  // then stored. What was published can therefore still show the old tab.
  EXPECT_EQ(page, 2U);
  // The next frame draws the strip on its new page.
  frame_and_publish();
  EXPECT_NE(call(list, "org.a11y.atspi.Selection.GetSelectedChild", "0").find(tab_nodes[2]),
            std::string::npos);
}

// The first window's nodes as a screen reader lists them, with a few
// readers of their properties.
class AccessBridgeNodes : public AccessBridge {
protected:
  // ASSERT macros need a function that returns void, so a wrong number of windows is recorded with
  // EXPECT and an empty list returned. The searches then find nothing, and the tests stop at their
  // own assertions.
  std::vector<std::string> window_nodes() const {
    const auto windows =
        paths_in(call("/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible.GetChildren"));
    EXPECT_EQ(windows.size(), 1U);
    return windows.empty() ? std::vector<std::string>{}
                           : paths_in(call(windows[0], "org.a11y.atspi.Accessible.GetChildren"));
  }
  std::string named(const std::vector<std::string>& nodes, const std::string& name) const {
    return node_named([&](const std::string& p, const std::string& n) { return property(p, n); }, nodes,
                      name);
  }
  // The whole list of numbers is compared, so a reply holding more than the one role number is no
  // match. The first node with the role wins, in the order the window lists them.
  std::string with_role(const std::vector<std::string>& nodes, unsigned role) const {
    for (const std::string& n : nodes)
      if (this->role(n) == std::vector<unsigned long>{role})
        return n;
    return {};
  }
  std::string get(const std::string& path, const std::string& iface, const std::string& name) const {
    return call(path, "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi." + iface + " " + name);
  }
  std::vector<unsigned long> role(const std::string& path) const {
    return numbers_in(call(path, "org.a11y.atspi.Accessible.GetRole"));
  }
  std::vector<unsigned long> states(const std::string& path) const {
    return numbers_in(call(path, "org.a11y.atspi.Accessible.GetState"));
  }
};

// A tree's rows read their depth, and one that has a context menu offers
// it as its second action: doing it hands the window that request.
TEST_F(AccessBridgeNodes, TreeRowsReadTheirLevelAndOfferTheirContextMenu) {
  body = [&] {
    winui::AccessNode tree;
    tree.id = 0x700;
    tree.role = winui::AccessRole::tree;
    tree.label = "Categories";
    // Passed without a move, because the rows below still read the tree's id.
    winui::add_access_node(tree);
    struct Row {
      ImGuiID id;
      const char* label;
      std::size_t level;
    } rows[] = {{0x701, "All Downloads", 1}, {0x702, "Music", 2}};
    for (const Row& r : rows) {
      winui::AccessNode row;
      row.id = r.id;
      // The link to the tree's id is what makes the row a child of the tree; the window's own list
      // then holds the tree and the button, and the rows are asked of the tree.
      row.parent = tree.id;
      row.role = winui::AccessRole::treeitem;
      row.label = r.label;
      row.level = r.level;
      row.context_menu = true;
      winui::add_access_node(std::move(row));
    }
    (void)winui::push_button({10, 100, 110, 123}, "Close", winui::ButtonKind::normal, true);
  };
  frames(2);
  frame_and_publish();
  const auto top = window_nodes();
  const std::string tree = with_role(top, ATSPI_ROLE_TREE);
  ASSERT_FALSE(tree.empty());
  const auto rows = paths_in(call(tree, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_NE(call(rows[0], "org.a11y.atspi.Accessible.GetAttributes").find("'level': '1'"), std::string::npos)
      << call(rows[0], "org.a11y.atspi.Accessible.GetAttributes");
  EXPECT_NE(call(rows[1], "org.a11y.atspi.Accessible.GetAttributes").find("'level': '2'"), std::string::npos)
      << call(rows[1], "org.a11y.atspi.Accessible.GetAttributes");
  // Index 0 is the click and index 1 the context menu, so the row has two actions and "showmenu"
  // is the name at 1.
  EXPECT_NE(get(rows[1], "Action", "NActions").find("<2>"), std::string::npos)
      << get(rows[1], "Action", "NActions");
  EXPECT_NE(call(rows[1], "org.a11y.atspi.Action.GetName", "1").find("'showmenu'"), std::string::npos);
  EXPECT_NE(call(rows[1], "org.a11y.atspi.Action.GetActions").find("'showmenu'"), std::string::npos);
  // A button has only its click, and no level.
  const std::string close = named(top, "Close");
  ASSERT_FALSE(close.empty());
  EXPECT_NE(get(close, "Action", "NActions").find("<1>"), std::string::npos);
  EXPECT_EQ(call(close, "org.a11y.atspi.Accessible.GetAttributes").find("'level'"), std::string::npos);
  // The button has just action 0, so index 1 is out of range.
  EXPECT_NE(call(close, "org.a11y.atspi.Action.DoAction", "1").find("false"), std::string::npos);

  EXPECT_NE(call(rows[1], "org.a11y.atspi.Action.DoAction", "1").find("true"), std::string::npos);
  const auto requests = bridge_->take_requests();
  // One request in the queue shows that the button's refused action left nothing behind.
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].request.action, winui::AccessAction::show_context_menu);
  // The target is the id the body gave the "Music" row, so the window can tell which row the menu
  // is for.
  EXPECT_EQ(requests[0].request.target, 0x702U);
}

// A meter reads as a progress bar with its value in percent.
TEST_F(AccessBridgeNodes, AMeterIsAProgressBarWithItsValue) {
  body = [&] { winui::meter(*ImGui::GetWindowDrawList(), {10, 40, 110, 54}, 0.425F); };
  frames(2);
  frame_and_publish();
  const std::string level = with_role(window_nodes(), ATSPI_ROLE_PROGRESS_BAR);
  ASSERT_FALSE(level.empty());
  EXPECT_NE(call(level, "org.a11y.atspi.Accessible.GetInterfaces").find("org.a11y.atspi.Value"),
            std::string::npos);
  // The fraction 0.425 has no exact binary form, but 42.5 has. The value must come out as exactly
  // 42.5 after scaling, or gdbus would print more digits and the search would fail.
  EXPECT_NE(get(level, "Value", "CurrentValue").find("<42.5>"), std::string::npos)
      << get(level, "Value", "CurrentValue");
  EXPECT_NE(get(level, "Value", "MinimumValue").find("<0.0>"), std::string::npos);
  EXPECT_NE(get(level, "Value", "MaximumValue").find("<100.0>"), std::string::npos);
  EXPECT_NE(get(level, "Value", "Text").find("'42.5%'"), std::string::npos);
}

// A drop-down list: its choices are its children, the chosen one selected,
// none on the screen while the list is closed; choosing another through
// the Selection interface is heard as the new value, a selection change and
// both choices' states.
TEST_F(AccessBridgeNodes, ADropDownListsChoicesAndChoosingOne) {
  // The log listens before the first publish, so it also hears the events of the window appearing.
  // These are thrown away with settle before the step under test.
  EventLog log(bus_.address());
  const std::string_view items[] = {"Apple", "Banana", "Cherry"};
  std::size_t current = 0;
  body = [&] {
    winui::caption(*ImGui::GetWindowDrawList(), 10, 20, "Category:", winui::colour(theme::Role::text));
    if (auto picked = winui::combo_box({80, 8, 200, 29}, items, current, true, "category"))
      current = *picked;
  };
  frames(2);
  frame_and_publish();
  const std::string combo = named(window_nodes(), "Category");
  ASSERT_FALSE(combo.empty());
  EXPECT_EQ(role(combo), std::vector<unsigned long>{ATSPI_ROLE_COMBO_BOX});
  const auto choices = paths_in(call(combo, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(choices.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(items[i]);
    EXPECT_NE(property(choices[i], "Name").find(fmt::format("'{}'", items[i])), std::string::npos);
    EXPECT_EQ(role(choices[i]), std::vector<unsigned long>{ATSPI_ROLE_LIST_ITEM});
    // Visible without showing is how AT-SPI tells that an item could be seen but isn't on the
    // screen now, which fits the choices of a closed list.
    const auto st = states(choices[i]);
    EXPECT_TRUE(has_state(st, ATSPI_STATE_SELECTABLE));
    EXPECT_EQ(has_state(st, ATSPI_STATE_SELECTED), i == 0);
    EXPECT_TRUE(has_state(st, ATSPI_STATE_VISIBLE));
    EXPECT_FALSE(has_state(st, ATSPI_STATE_SHOWING));
  }
  EXPECT_EQ(numbers_in(get(combo, "Selection", "NSelectedChildren")), std::vector<unsigned long>{1});
  EXPECT_NE(call(combo, "org.a11y.atspi.Selection.GetSelectedChild", "0").find(choices[0]),
            std::string::npos);

  EXPECT_NE(call(combo, "org.a11y.atspi.Selection.SelectChild", "2").find("true"), std::string::npos);
  for (const Incoming& r : bridge_->take_requests())
    winui::request_access_action(*context_, r.request);
  (void)log.settle(bridge_->bus_name());
  // In this frame combo_box is still called with index 0 and returns 2, which the body stores. The
  // frame after it passes 2, so the new choice is described and published then.
  frame_and_publish();
  EXPECT_EQ(current, 2U);
  frame_and_publish();
  EXPECT_NE(call(combo, "org.a11y.atspi.Selection.GetSelectedChild", "0").find(choices[2]),
            std::string::npos);
  // The combo box itself must send both events. Each take removes just its own match, so the order
  // in which the bridge sends them isn't tested.
  EXPECT_TRUE(log.take(combo, "PropertyChange").has_value());
  EXPECT_TRUE(log.take(combo, "SelectionChanged").has_value());
  const auto chosen = log.take(choices[2], "StateChanged");
  ASSERT_TRUE(chosen);
  // The kind names the state that changed, and the detail tells the direction: 1 for set, 0 for
  // cleared. The choice picked gets a 1, the one left a 0.
  EXPECT_EQ(chosen->kind, "selected");
  EXPECT_EQ(chosen->detail, 1);
  const auto left = log.take(choices[0], "StateChanged");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->detail, 0);
}

// A long list of which only some rows have nodes: each row's place and the
// number of rows as the ARIA attributes read them (from 1), the focused row
// as the list's active descendant, and its moves heard once each.
TEST_F(AccessBridgeNodes, AListsRowsTellTheirPlaceAndTheFocusedOne) {
  EventLog log(bus_.address());
  std::size_t focus_row = 500;
  // Describes the rows 499 to 501 of a list of 1000, counted from 0. focus_row is captured by
  // reference, so changing it below takes effect in the next frame.
  body = [&] { test::describe_list(1000, 499, 501, focus_row); };
  frames(2);
  frame_and_publish();
  const std::string list = named(window_nodes(), "Downloads");
  ASSERT_FALSE(list.empty());
  // This state tells a screen reader that the list keeps track of the focused child itself and
  // reports its moves through ActiveDescendantChanged.
  EXPECT_TRUE(has_state(states(list), ATSPI_STATE_MANAGES_DESCENDANTS));
  EXPECT_NE(call(list, "org.a11y.atspi.Accessible.GetAttributes").find("'setsize': '1000'"),
            std::string::npos)
      << call(list, "org.a11y.atspi.Accessible.GetAttributes");
  const auto rows = paths_in(call(list, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(rows.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string attributes = call(rows[i], "org.a11y.atspi.Accessible.GetAttributes");
    // Places count from 1, so row 499, the first one described, reads as 500. The set size is the
    // whole list's 1000, not the three rows that have nodes.
    EXPECT_NE(attributes.find(fmt::format("'posinset': '{}'", 500 + i)), std::string::npos) << attributes;
    EXPECT_NE(attributes.find("'setsize': '1000'"), std::string::npos) << attributes;
    EXPECT_EQ(has_state(states(rows[i]), ATSPI_STATE_FOCUSED), i == 1) << "the active descendant";
  }
  // The focus moves a row down: the list tells which row is active now.
  (void)log.settle(bridge_->bus_name());
  // The events of the first publish have just been taken, so the one awaited below can come only
  // from this move.
  focus_row = 501;
  frame_and_publish();
  const auto moved = log.take(list, "ActiveDescendantChanged");
  ASSERT_TRUE(moved);
  // The event is sent by the list and carries the path of the row that is now active.
  EXPECT_EQ(moved->object, rows[2]);
  EXPECT_TRUE(has_state(states(rows[2]), ATSPI_STATE_FOCUSED));
  EXPECT_FALSE(has_state(states(rows[1]), ATSPI_STATE_FOCUSED));
  // Nothing changed since the last publish, so the event must not be repeated. A second one sent
  // with the move would also still be in the log, because take removed just one.
  frame_and_publish();
  for (const EventLog::Event& e : log.settle(bridge_->bus_name()))
    EXPECT_NE(e.member, "ActiveDescendantChanged") << "told once";
}

// The bridge serves the bus from a thread of its own: when the system
// refuses it, making the bridge fails with the reason (the window then runs
// on without one) and a later try works.
TEST(AccessBridgeThread, ARefusedThreadIsTheBridgesError) {
  // The bus is made here without the fixture, whose SetUp would already have created a bridge
  // before threads could be refused.
  test::PrivateBus bus(std::string(TOV_TEST_FIXTURES) + "/access/session-bus.conf");
  if (bus.address().empty())
    GTEST_SKIP() << "dbus-daemon did not start";
  {
    // The refusal lasts until the end of this block, so the second create below gets its thread.
    RefuseThreads refused("");
    auto made = Bridge::create(bus.address(), "Tolvane", [] {});
    ASSERT_FALSE(made);
    // Just the beginning is compared, since the system's reason follows the colon.
    EXPECT_TRUE(made.error().starts_with("the accessibility bus thread could not start: ")) << made.error();
  }
  auto made = Bridge::create(bus.address(), "Tolvane", [] {});
  // The second try uses the same bus, so the failed one must not have left anything there that
  // stands in its way. The streamed error is evaluated only if the check fails, so it isn't read
  // from a successful result.
  EXPECT_TRUE(made) << made.error();
}

} // namespace
} // namespace tov::access_bridge
