// The accessibility tree as a screen reader reads it over AT-SPI: a small
// dialog's widgets published by the bridge on a private bus started by the
// test, read back with gdbus (the application, the window, each node's
// name, role and states) and clicked through the Action interface.
#include "app/ui/access_bridge.hpp"

#include <atomic>
#include <regex>

#include <atspi/atspi-constants.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "input_frame.hpp"
#include "support/command_output.hpp"
#include "support/private_bus.hpp"

namespace tov::access_bridge {
namespace {

using test::output_of;

std::vector<std::string> paths_in(const std::string& reply) {
  std::vector<std::string> out;
  const std::regex path(R"('(/org/a11y/atspi/accessible/[^']+)')");
  for (auto it = std::sregex_iterator(reply.begin(), reply.end(), path); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

std::vector<unsigned long> numbers_in(const std::string& reply) {
  std::vector<unsigned long> out;
  const std::regex number(R"(\b(\d+)\b)");
  for (auto it = std::sregex_iterator(reply.begin(), reply.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoul((*it)[1].str()));
  return out;
}

bool has_state(const std::vector<unsigned long>& words, AtspiStateType state) {
  const auto n = static_cast<unsigned>(state);
  return words.size() == 2 && (words[n / 32] & (1UL << (n % 32))) != 0;
}

class AccessBridge : public winui::InputFrame {
protected:
  AccessBridge() : bus_(std::string(TOV_TEST_FIXTURES) + "/access/session-bus.conf") {
    body = [this] {
      (void)winui::push_button({10, 10, 110, 33}, "&Save && close", winui::ButtonKind::normal, true);
      (void)winui::check_box(10, 50, remember, "&Remember", true);
      (void)winui::radio_button(10, 70, false, "Second", false);
    };
  }
  void SetUp() override {
    if (bus_.address().empty())
      GTEST_SKIP() << "dbus-daemon did not start";
    auto made = Bridge::create(bus_.address(), "Tolvane", [this] { ++wakes; });
    ASSERT_TRUE(made) << made.error();
    bridge_ = std::move(*made);
  }
  // One frame, and what it described published as a dialog at (100, 50).
  void frame_and_publish() {
    frame();
    std::vector<WindowView> views(1);
    views[0].title = "Remember the download";
    views[0].dialog = true;
    views[0].x = 100;
    views[0].y = 50;
    const auto nodes = winui::access_tree(*context_);
    views[0].nodes.assign(nodes.begin(), nodes.end());
    bridge_->publish(std::move(views), {});
  }
  std::string call(const std::string& path, const std::string& method, const std::string& args = "") const {
    return output_of(fmt::format("gdbus call --address '{}' --dest {} --object-path {} --method {} {} 2>&1",
                                 bus_.address(), bridge_->bus_name(), path, method, args));
  }
  std::string property(const std::string& path, const std::string& name) const {
    return call(path, "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible " + name);
  }

  test::PrivateBus bus_;
  std::unique_ptr<Bridge> bridge_;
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
  EXPECT_GE(wakes.load(), 1);
  const auto requests = bridge_->take_requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].window, 0U);
  for (const Incoming& r : requests)
    winui::request_access_action(*context_, r.request);
  frame_and_publish();
  EXPECT_FALSE(remember);
  const auto states = numbers_in(call(nodes[1], "org.a11y.atspi.Accessible.GetState"));
  EXPECT_FALSE(has_state(states, ATSPI_STATE_CHECKED));

  // A window that has closed leaves no objects behind.
  bridge_->publish({}, {});
  EXPECT_TRUE(paths_in(call(root, "org.a11y.atspi.Accessible.GetChildren")).empty());
  EXPECT_NE(property(nodes[0], "Name").find("Error"), std::string::npos);
}

} // namespace
} // namespace tov::access_bridge
