// Escape and Enter pressed through XTEST in real windows on a private X
// server, for a set of windows, and what each window did: closed, or stayed
// with what its default button does (the add-address window refuses an
// empty address, "Tell a friend" copies); Escape in a window with its
// drop-down list open closes only the list, and the next Escape the window.
// Each window is pictured before its key and after it, the pictures kept
// as test output.
#include "mainwin/dialog_driver.hpp"

#include "app/app_support.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/dialogs/queue_pick/queue_pick.hpp"
#include "app/dialogs/routine/util/first_states.hpp"
#include "app/dialogs/tell_friend/tell_friend.hpp"

namespace tov::app {
namespace {

class WindowKeys : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({"about", "shortcuts", dialogs::k_tell_friend_name, "add-url", dialogs::k_queue_pick_name});
  }
  bool open_state(std::string_view name) { return windows_->dialog_states.is_open(name); }
  // Whether the window's drop-down list shows, as its box tells assistive
  // technology.
  bool list_open(std::string_view name) {
    for (const winui::AccessNode& n : access_nodes(name, winui::AccessRole::combobox))
      if (n.expanded.value_or(false))
        return true;
    return false;
  }
};

TEST_F(WindowKeys, EscapeAndEnterInEachWindow) {
  struct Case {
    const char* what;
    std::string_view name;
    std::function<void()> open;
    const char* key;
    // None: the key closes the window; else what must hold while it stays.
    std::function<bool()> stays;
  } cases[] = {
      {"about_escape", "about", [&] { open(command::About{}, "about"); }, "Escape", {}},
      {"about_enter", "about", [&] { open(command::About{}, "about"); }, "Return", {}},
      {"shortcuts_enter", "shortcuts", [&] { open(command::Shortcuts{}, "shortcuts"); }, "Return", {}},
      {"tell_friend_escape",
       dialogs::k_tell_friend_name,
       [&] { open(command::TellFriend{}, dialogs::k_tell_friend_name); },
       "Escape",
       {}},
      {"tell_friend_enter_copies", dialogs::k_tell_friend_name,
       [&] { open(command::TellFriend{}, dialogs::k_tell_friend_name); }, "Return",
       [&] {
         const auto* state =
             windows_->dialog_states.find<dialogs::TellFriendState>(dialogs::k_tell_friend_name);
         return state && state->status_kind != dialogs::StatusKind::none;
       }},
      {"add_url_escape", "add-url", [&] { open(command::AddUrl{}, "add-url"); }, "Escape", {}},
      {"add_url_enter_refuses_nothing", "add-url", [&] { open(command::AddUrl{}, "add-url"); }, "Return",
       [&] {
         const auto* state = windows_->dialog_states.find<dialogs::AddUrlState>("add-url");
         return state && state->error == "Invalid address";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    keep(c.name, std::string("window_keys_") + c.what + "_before");
    keys(c.key);
    if (!c.stays) {
      EXPECT_TRUE(closed(c.name)) << c.key << " left it open";
      EXPECT_FALSE(open_state(c.name));
      continue;
    }
    EXPECT_TRUE(steps_until(c.stays)) << c.key << " did not do what the window does";
    EXPECT_TRUE(open_state(c.name)) << c.key << " closed it";
    keep(c.name, std::string("window_keys_") + c.what + "_after");
    keys("Escape");
    EXPECT_TRUE(closed(c.name));
  }
}

TEST_F(WindowKeys, EscapeWithTheListOpenClosesOnlyTheList) {
  app_->items.push_back(test::plain_item(1));
  queue_or_ask(*app_, std::vector<std::uint64_t>{1}, true);
  shown(dialogs::k_queue_pick_name);
  const std::string_view name = dialogs::k_queue_pick_name;
  click(name, 200, 22);
  ASSERT_TRUE(steps_until([&] { return list_open(name); })) << "the list did not open";
  keep(name, "window_keys_queue_pick_list_open");
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !list_open(name); })) << "Escape left the list open";
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_TRUE(open_state(name)) << "Escape closed the window with the list: the question was answered";
  keep(name, "window_keys_queue_pick_list_closed");
  keys("Escape");
  EXPECT_TRUE(closed(name)) << "the second Escape left the window open";
  EXPECT_TRUE(std::ranges::none_of(app_->queues, [](const model::Queue& q) {
    return std::ranges::find(q.items, 1U) != q.items.end();
  })) << "Escape put the download in a queue";
}

TEST_F(WindowKeys, EscapeThatClosesTheAddressHistoryLeavesTheTypingInTheBox) {
  app_->settings.url_history = {"http://127.0.0.1:42500/earlier.bin"};
  struct Case {
    const char* opens;
    const char* name;
  };
  const Case cases[] = {{"F4", "f4"}, {"alt+Down", "alt_down"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opens);
    open(command::AddUrl{}, "add-url");
    const auto state = [&] { return windows_->dialog_states.find<dialogs::AddUrlState>("add-url"); };
    ASSERT_TRUE(state());
    keys(c.opens);
    ASSERT_TRUE(steps_until([&] { return state()->history_open; })) << "the history did not open";
    keep("add-url", fmt::format("window_keys_add_url_history_open_{}", c.name));
    keys("Escape");
    ASSERT_TRUE(steps_until([&] { return !state()->history_open; })) << "Escape left the history open";
    ASSERT_TRUE(open_state("add-url")) << "Escape closed the window with the history";
    type("http://127.0.0.1:42500/typed.bin");
    keep("add-url", fmt::format("window_keys_add_url_typed_after_history_{}", c.name));
    EXPECT_EQ(state()->address, "http://127.0.0.1:42500/typed.bin") << "the typing went nowhere";
    keys("Escape");
    ASSERT_TRUE(closed("add-url"));
  }
}

} // namespace
} // namespace tov::app
