// The pointer and the keys reach the window in use, on a private X server
// and through XTEST: "Add torrent" answers Cancel while it looks a magnet
// up, and its title bar's close keeps the magnet queued behind it, and its
// two lines agree on a peer the magnet link names; a window
// that opens by itself leaves the focus where the user works; Tab walks
// "Download complete" in the order its buttons stand, and the filled
// default button shows that it has the focus; access keys are underlined
// once the keyboard opened a menu, not while Alt is held, and the
// new-download window has its own; the program's own picker takes a double
// click on a file as OK and offers a free name for one that is taken.
// Every picture is kept as test output.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/app_support.hpp"
#include "app/chrome/title_bar.hpp"
#include "app/core/requests/requests.hpp"
#include "app/core/schedule/after_end.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/dialogs/complete/complete.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/file_picker/model.hpp"
#include "app/dialogs/file_picker/own_dialogs.hpp"
#include "app/dialogs/scheduler/scheduler.hpp"
#include "app/dialogs/tell_friend/tell_friend.hpp"
#include "app/host/viewport.hpp"
#include "app/worker_support.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_context.hpp"
#include "ipc/envelope.hpp"
#include "mainwin/dialog_driver.hpp"
#include "support/random_bytes.hpp"
#include "torrent/session.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include "support/window_close.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WindowInput : public tov::test::DialogDriver {
protected:
  void TearDown() override {
    end_app();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    DialogDriver::TearDown();
  }
  // The node of the window's accessibility tree labelled `label`.
  std::optional<winui::AccessNode> node(std::string_view name, std::string_view label) {
    if (!window(name))
      return std::nullopt;
    for (const winui::AccessNode& n : winui::access_tree(*window(name)->context())) {
      std::string shown = n.label;
      std::erase(shown, '&');
      if (shown == label)
        return n;
    }
    return std::nullopt;
  }
  // The control that has the keyboard focus.
  std::optional<winui::AccessNode> focused(std::string_view name) {
    if (!window(name))
      return std::nullopt;
    for (const winui::AccessNode& n : winui::access_tree(*window(name)->context()))
      if (n.focused)
        return n;
    return std::nullopt;
  }
  // A click in the middle of the control labelled `label`, as the pointer
  // goes there (the tree's places are the window's own, title bar included).
  void click_on(std::string_view name, std::string_view label, std::string_view how = "click 1") {
    const auto n = node(name, label);
    ASSERT_TRUE(n) << label;
    int left = 0, top = 0;
    glfwGetWindowPos(window(name)->glfw(), &left, &top);
    xvfb_.xdotool(fmt::format("mousemove {} {} {}", left + int((n->rect.left + n->rect.right) / 2),
                              top + int((n->rect.top + n->rect.bottom) / 2), how));
    for (int i = 0; i < 3; ++i)
      step();
  }
  bool focused_window(std::string_view name) {
    return window(name) && glfwGetWindowAttrib(window(name)->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
  }
  // The picture's pixels inside `rect`, row by row.
  static std::vector<theme::Color> crop(const text::RgbaImage& image, winui::Rect rect) {
    std::vector<theme::Color> out;
    for (int y = int(rect.top); y < int(rect.bottom) && y < image.height; ++y)
      for (int x = int(rect.left); x < int(rect.right) && x < image.width; ++x)
        out.push_back(image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)]);
    return out;
  }

  // A question for the program's own picker, what the user does in its
  // window, and the path the question should get.
  struct PickerCase {
    const char* what;
    std::string_view name;
    platform::DialogKind kind;
    std::function<void()> answer;
    fs::path want;
  };
  // Asks the program's own picker on a worker, as a "Browse" button does,
  // lets `answer` drive the window `name` once it lists its folder, and
  // gives what the worker got (none when the window gave no answer).
  std::optional<fs::path> ask_picker(dialogs::OwnPickerDialogs& own, std::string_view what,
                                     std::string_view name, platform::DialogKind kind, const fs::path& folder,
                                     const std::function<void()>& answer) {
    std::optional<fs::path> got;
    std::atomic<bool> answered = false;
    std::thread worker([&] {
      got = app_->file_dialogs->show({.kind = kind, .title = {}, .start_folder = folder});
      answered = true;
    });
    const bool opened =
        steps_until([&] { return window(name) && glfwGetWindowAttrib(window(name)->glfw(), GLFW_VISIBLE); });
    if (opened) {
      shown(name);
      auto* state = windows_->dialog_states.find<dialogs::file_picker::PickerState>(name);
      EXPECT_TRUE(state && steps_until([&] { return state->listing.has_value(); }));
      keep(name, fmt::format("window_input_picker_{}", what));
      answer();
      EXPECT_TRUE(steps_until([&] { return answered.load(); })) << "the window gave no answer";
    }
    if (!answered.load())
      own.answer(std::stoull(std::string(name.substr(7))), std::nullopt);
    worker.join();
    return got;
  }

  // The App with an engine and its torrent session kept on 127.0.0.1, with
  // no tracker, DHT or local discovery: a magnet link then finds no peer
  // and its look-up goes on.
  void start_torrents(std::initializer_list<std::string_view> names) {
    start(names);
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
    ASSERT_TRUE(loopback_torrents());
  }
  torrentdlg::TorrentDialog* torrent_dialog() {
    return windows_->dialog_states.find<torrentdlg::TorrentDialog>(dialogs::k_add_torrent_name);
  }

  // A finished download whose file is there, for "Download complete".
  model::Item& finished_item(std::uint64_t id) {
    model::Item item = test::plain_item(id);
    item.dest = dir_.path() / "in" / fmt::format("report-{}.pdf", id);
    item.file_name = item.dest.filename().string();
    item.status = model::DownloadStatus::complete;
    item.downloaded = item.size.emplace(5);
    test::write_file(item.dest, "bytes");
    app_->items.push_back(item);
    return app_->items.back();
  }
  // "Download File Info" as a browser's request opens it.
  void open_file_info() {
    app_->settings.show_start_dialog = true;
    app_->settings.start_immediately = false;
    ipc::Envelope request;
    request.url = "http://127.0.0.1:9/get?id=7";
    request.name = "report.pdf";
    request.size = 123456;
    ASSERT_EQ(handle_envelope(*app_, std::move(request)), "ok");
    shown(dialogs::k_file_info_name);
  }

  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

std::string magnet(std::uint64_t seed) {
  return fmt::format("magnet:?xt=urn:btih:{:040x}&dn=nobody-{}", seed * 0x9e3779b97f4a7c15ULL, seed);
}

// While a magnet's files are looked up the Torrent field is disabled: it
// takes no click from the buttons. Cancel ends that window and the next
// magnet shows; the title bar's close then ends that one and keeps the
// third, as Cancel and Escape do.
TEST_F(WindowInput, AddTorrentAnswersThePointerWhileItLooksUpAndItsCloseKeepsTheNextMagnet) {
  start_torrents({dialogs::k_add_torrent_name});
  for (std::uint64_t i = 1; i <= 3; ++i)
    add_magnet_or_torrent(*app_, magnet(i));
  shown(dialogs::k_add_torrent_name);
  ASSERT_TRUE(torrent_dialog());
  ASSERT_EQ(torrent_dialog()->text, magnet(1));
  ASSERT_TRUE(torrent_dialog()->looking_up());
  // The look-up goes on for a while, as it does when no peer answers.
  for (int i = 0; i < 20; ++i)
    step();
  keep(dialogs::k_add_torrent_name, "window_input_add_torrent_looking_up");
  click_on(dialogs::k_add_torrent_name, "Cancel");
  ASSERT_TRUE(steps_until([&] { return torrent_dialog() && torrent_dialog()->text == magnet(2); }))
      << "Cancel left the window looking up the first magnet";
  shown(dialogs::k_add_torrent_name);
  keep(dialogs::k_add_torrent_name, "window_input_add_torrent_second_magnet");

  // The close box of the title bar, as the window manager passes it on.
  const std::string id = fmt::format("{:x}", glfwGetX11Window(window(dialogs::k_add_torrent_name)->glfw()));
  ASSERT_TRUE(tov::test::ask_to_close(*xvfb_.display(), id));
  ASSERT_TRUE(steps_until([&] { return torrent_dialog() && torrent_dialog()->text == magnet(3); }))
      << "the magnet queued behind the closed window was lost";
  shown(dialogs::k_add_torrent_name);
  for (int i = 0; i < 10; ++i)
    step();
  EXPECT_TRUE(torrent_dialog()) << "the third window closed by itself";
  keep(dialogs::k_add_torrent_name, "window_input_add_torrent_third_magnet");
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_add_torrent_name));
  EXPECT_TRUE(app_->items.empty());
}

// A magnet link that names a peer (x.pe) which does not have its torrent:
// the engine lists that peer as found before any place answered, and the
// line of places says where it came from, so that the two lines agree.
TEST_F(WindowInput, TheLookUpsTwoLinesAgreeOnAPeerTheLinkNames) {
  // A loopback port that refuses every call: bound, never listening.
  const int held = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(held, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&at), &size), 0);
  start_torrents({dialogs::k_add_torrent_name});
  add_magnet_or_torrent(*app_, fmt::format("{}&x.pe=127.0.0.1:{}", magnet(7), ntohs(at.sin_port)));
  shown(dialogs::k_add_torrent_name);
  ASSERT_TRUE(torrent_dialog() && torrent_dialog()->looking_up());
  const auto stats = torrent_dialog()->stats;
  ASSERT_TRUE(stats);
  ASSERT_TRUE(steps_until([&] { return stats->peers_found.load() > 0; })) << "the named peer was not listed";
  for (int i = 0; i < 5; ++i)
    step();
  const torrentdlg::SearchLines lines =
      torrentdlg::search_lines(*stats, torrent_dialog()->lookup_started, torrentdlg::Clock::now());
  EXPECT_EQ(lines.doing, "Found 1 peer, connecting...");
  EXPECT_EQ(lines.places, "No trackers   \u00b7   DHT off   \u00b7   Named in the link: 1 peer");
  keep(dialogs::k_add_torrent_name, "window_input_add_torrent_peer_the_link_names");
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_add_torrent_name));
  EXPECT_TRUE(app_->items.empty());
  ::close(held);
}

// A download finishes while the user works in the new-download window:
// "Download complete" opens behind it without the focus, and the keys go on
// reaching the window in use.
TEST_F(WindowInput, AWindowThatOpensByItselfLeavesTheFocusWithTheWindowInUse) {
  start({dialogs::k_file_info_name, "complete-1"});
  install(k_looks[0]);
  open_file_info();
  ASSERT_TRUE(focused_window(dialogs::k_file_info_name));
  tell_complete(*app_, finished_item(1));
  ASSERT_TRUE(steps_until([&] {
    return window("complete-1") && glfwGetWindowAttrib(window("complete-1")->glfw(), GLFW_VISIBLE);
  }));
  for (int i = 0; i < 10; ++i)
    step();
  keep("complete-1", "window_input_complete_opened_by_itself");
  EXPECT_TRUE(focused_window(dialogs::k_file_info_name)) << "the new window took the focus";
  EXPECT_FALSE(focused_window("complete-1"));
  // Escape still reaches the window in use: it closes, the new one stays.
  xvfb_.xdotool("key --clearmodifiers Escape");
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name));
  EXPECT_TRUE(windows_->dialog_states.is_open("complete-1"));
}

// Tab goes along "Download complete"'s buttons from the left, as they
// stand in each look; the default button, filled in the design look, shows
// the focus it has.
TEST_F(WindowInput, TabWalksCompleteInTheOrderOnTheScreenAndTheFocusedDefaultButtonShowsIt) {
  start({"complete-1"});
  for (const Look& look : {k_looks[0], k_looks[2], k_looks[3]}) {
    SCOPED_TRACE(look.name);
    install(look);
    if (app_->items.empty())
      (void)finished_item(1);
    tell_complete(*app_, app_->items[0]);
    shown("complete-1");
    std::vector<winui::AccessNode> buttons;
    std::optional<text::RgbaImage> open_focused;
    std::optional<text::RgbaImage> close_focused;
    for (int i = 0; i < 12; ++i) {
      keys("Tab");
      const auto now = focused("complete-1");
      if (!now || now->role != winui::AccessRole::button)
        continue;
      if (!buttons.empty() && buttons.front().label == now->label)
        break;
      buttons.push_back(*now);
      if (now->label == "Open")
        open_focused = keep("complete-1", fmt::format("window_input_complete_open_focused_{}", look.name));
      if (now->label == "Close")
        close_focused = keep("complete-1", fmt::format("window_input_complete_close_focused_{}", look.name));
    }
    std::vector<std::string> visited, on_screen;
    for (const auto& b : buttons)
      visited.push_back(b.label);
    std::ranges::sort(buttons, {}, [](const winui::AccessNode& n) { return n.rect.left; });
    for (const auto& b : buttons)
      on_screen.push_back(b.label);
    EXPECT_EQ(visited.size(), 4u) << fmt::format("{}", fmt::join(visited, ", "));
    EXPECT_EQ(visited, on_screen) << "Tab went " << fmt::format("{}", fmt::join(visited, ", "));
    ASSERT_TRUE(open_focused && close_focused);
    const auto open = node("complete-1", "Open");
    ASSERT_TRUE(open);
    EXPECT_NE(crop(*open_focused, open->rect), crop(*close_focused, open->rect))
        << "Open looks the same with the focus and without it";
    keys("Escape");
    EXPECT_TRUE(state_closed("complete-1"));
  }
}

// Alt held alone underlines no access key (the scheduler's buttons carry
// theirs); Alt with the new-download window's marked letters presses its
// buttons (Alt+L: Download Later).
TEST_F(WindowInput, AccessKeysOfTheNewDownloadWindowAndTheirUnderlines) {
  start({dialogs::k_file_info_name, scheduler::k_scheduler_name});
  install(k_looks[0]);
  open(command::Scheduler{}, scheduler::k_scheduler_name);
  const auto close = node(scheduler::k_scheduler_name, "Close");
  ASSERT_TRUE(close);
  const text::RgbaImage marks = keep(scheduler::k_scheduler_name, "window_input_scheduler_keys");
  xvfb_.xdotool("keydown Alt_L");
  for (int i = 0; i < 5; ++i)
    step();
  const text::RgbaImage marks_held = keep(scheduler::k_scheduler_name, "window_input_scheduler_alt_held");
  xvfb_.xdotool("keyup Alt_L");
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_EQ(crop(marks, close->rect), crop(marks_held, close->rect)) << "Alt held underlined Close";
  keys("Escape");
  ASSERT_TRUE(state_closed(scheduler::k_scheduler_name));

  // The category's folder is there: no question about making it comes first.
  fs::create_directories(dir_.path() / "downloads" / "Documents");
  open_file_info();
  const auto later = node(dialogs::k_file_info_name, "Download Later");
  ASSERT_TRUE(later);
  const text::RgbaImage plain = keep(dialogs::k_file_info_name, "window_input_file_info_keys");
  xvfb_.xdotool("keydown Alt_L");
  for (int i = 0; i < 5; ++i)
    step();
  const text::RgbaImage held = keep(dialogs::k_file_info_name, "window_input_file_info_alt_held");
  xvfb_.xdotool("keyup Alt_L");
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_EQ(crop(plain, later->rect), crop(held, later->rect)) << "Alt held changed the button's face";
  ASSERT_TRUE(windows_->dialog_states.is_open(dialogs::k_file_info_name));
  keys("alt+l");
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name)) << "Alt+L did not press Download Later";
  ASSERT_EQ(app_->items.size(), 1u);
  EXPECT_FALSE(app_->items[0].is_running()) << "Download Later started the download";
}

// The program's own picker: a double click on a file chooses it as OK
// does; a save question's name that is taken is not handed on, the window
// offers the first free name beside it, and OK takes that.
TEST_F(WindowInput, ThePickerTakesADoubleClickedFileAndOffersAFreeNameForATakenOne) {
  start({"picker-1", "picker-2"});
  install(k_looks[0]);
  const fs::path folder = dir_.path() / "pick";
  fs::create_directories(folder);
  test::write_file(folder / "a.txt", "a");
  test::write_file(folder / "b.txt", "b");
  auto own = std::make_shared<dialogs::OwnPickerDialogs>(nullptr, app_->wake);
  app_->file_dialogs = own;
  const PickerCase cases[] = {
      {"double_click", "picker-1", platform::DialogKind::open_file,
       [&] {
         // Rows of 20 from y 42: a.txt, then b.txt.
         int left = 0, top = 0;
         glfwGetWindowPos(window("picker-1")->glfw(), &left, &top);
         xvfb_.xdotool(
             fmt::format("mousemove {} {} click --repeat 2 --delay 80 1", left + 100, top + 42 + 20 + 10));
         for (int i = 0; i < 3; ++i)
           step();
       },
       folder / "b.txt"},
      {"taken_name", "picker-2", platform::DialogKind::save_file,
       [&] {
         keys("ctrl+a");
         type("a.txt");
         keys("Return");
         auto* state = windows_->dialog_states.find<dialogs::file_picker::PickerState>("picker-2");
         ASSERT_TRUE(state);
         EXPECT_TRUE(steps_until([&] { return state->name == "a (1).txt"; })) << state->name;
         ASSERT_TRUE(state->error);
         EXPECT_EQ(*state->error, "A file by that name exists: OK saves it as a (1).txt");
         keep("picker-2", "window_input_picker_free_name_offered");
         EXPECT_TRUE(windows_->dialog_states.is_open("picker-2"));
         keys("Return");
       },
       folder / "a (1).txt"},
  };
  for (const PickerCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ask_picker(*own, c.what, c.name, c.kind, folder, c.answer), std::optional(c.want));
    EXPECT_FALSE(fs::exists(folder / "a (1).txt")) << "the picker wrote a file";
  }
}

// "New folder" makes the folder the user typed (a folder question's new
// folder, or the missing folder of a save question's name), or a free "New
// folder" where nothing is typed, and goes into it; OK then takes it. A
// typed folder that is not there is not taken by OK itself: the window
// says how to make it.
TEST_F(WindowInput, ThePickerMakesTheNewFolderTheUserAsksFor) {
  start({"picker-1", "picker-2", "picker-3", "picker-4"});
  install(k_looks[0]);
  const fs::path folder = dir_.path() / "pick";
  fs::create_directories(folder);
  auto own = std::make_shared<dialogs::OwnPickerDialogs>(nullptr, app_->wake);
  app_->file_dialogs = own;
  const auto state_of = [&](std::string_view name) {
    return windows_->dialog_states.find<dialogs::file_picker::PickerState>(name);
  };
  const PickerCase cases[] = {
      {"typed_folder", "picker-1", platform::DialogKind::folder,
       [&] {
         keys("ctrl+a");
         type("Fresh one");
         keys("Return");
         ASSERT_TRUE(steps_until([&] { return state_of("picker-1")->error.has_value(); }));
         EXPECT_EQ(*state_of("picker-1")->error, "No such folder: New folder makes it");
         keep("picker-1", "window_input_picker_typed_folder_missing");
         EXPECT_FALSE(fs::exists(folder / "Fresh one")) << "OK made a folder";
         click_on("picker-1", "New folder");
         EXPECT_TRUE(fs::is_directory(folder / "Fresh one"));
         EXPECT_TRUE(steps_until([&] { return state_of("picker-1")->listing.has_value(); }));
         keep("picker-1", "window_input_picker_typed_folder_made");
         keys("Return");
       },
       folder / "Fresh one"},
      {"nothing_typed", "picker-2", platform::DialogKind::folder,
       [&] {
         keys("alt+n");
         EXPECT_TRUE(steps_until([&] { return fs::is_directory(folder / "New folder"); }));
         EXPECT_TRUE(steps_until([&] { return state_of("picker-2")->listing.has_value(); }));
         keep("picker-2", "window_input_picker_new_folder_made");
         click_on("picker-2", "OK");
       },
       folder / "New folder"},
      {"save_in_new_folder", "picker-3", platform::DialogKind::save_file,
       [&] {
         keys("ctrl+a");
         type("Later/report.pdf");
         click_on("picker-3", "New folder");
         EXPECT_TRUE(fs::is_directory(folder / "Later"));
         EXPECT_TRUE(steps_until([&] { return state_of("picker-3")->listing.has_value(); }));
         keep("picker-3", "window_input_picker_save_folder_made");
         keys("Return");
       },
       folder / "Later" / "report.pdf"},
  };
  for (const PickerCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ask_picker(*own, c.what, c.name, c.kind, folder, c.answer), std::optional(c.want));
  }
  EXPECT_FALSE(fs::exists(folder / "Later" / "report.pdf")) << "the picker wrote a file";

  // From the keyboard: Enter on the focused Up goes up and answers nothing
  // yet; the keyboard is back in the name, and the next Enter answers with
  // the folder shown.
  fs::create_directories(folder / "inner");
  const auto up_focused = [&] {
    const auto node = access_node("picker-4", winui::AccessRole::button, "Up");
    return node && node->focused;
  };
  const auto keyed_up = [&] {
    for (int i = 0; i < 6 && !up_focused(); ++i)
      keys("shift+Tab");
    ASSERT_TRUE(up_focused()) << "shift+Tab never reached Up";
    keys("Return");
    EXPECT_TRUE(steps_until([&] { return state_of("picker-4") && state_of("picker-4")->folder == folder; }));
    for (int i = 0; i < 5; ++i)
      step();
    ASSERT_TRUE(windows_->dialog_states.is_open("picker-4")) << "Enter on Up also answered OK";
    keep("picker-4", "window_input_picker_keyed_up");
    keys("Return");
  };
  EXPECT_EQ(
      ask_picker(*own, "keyed_up", "picker-4", platform::DialogKind::folder, folder / "inner", keyed_up),
      std::optional(folder));
}

// A check box that has the keyboard draws its focus ring clear of its
// label: in every look, the label's rows and columns look the same with the
// focus as without it (the ring used to run through the letters' tops and
// bottoms and touch the last one).
TEST_F(WindowInput, ACheckBoxsFocusRingStandsClearOfItsLabel) {
  start({"find"});
  for (const Look& look : k_looks) {
    SCOPED_TRACE(look.name);
    install(look);
    open(command::Find{}, "find");
    const auto box = node("find", "Match case");
    ASSERT_TRUE(box);
    // The label's letters: right of the box, from their tops (a point below
    // the box's top) to their descenders (a point above its bottom).
    const winui::Rect label{box->rect.left + 16, box->rect.top + 1, box->rect.right - 3,
                            box->rect.bottom - 1};
    // The keyboard in use already (its cues shown), the focus elsewhere.
    keys("Tab");
    ASSERT_FALSE(focused("find") && focused("find")->label == box->label);
    const text::RgbaImage plain = keep("find", fmt::format("window_input_check_unfocused_{}", look.name));
    for (int i = 0; i < 8 && !(focused("find") && focused("find")->label == box->label); ++i)
      keys("Tab");
    ASSERT_TRUE(focused("find") && focused("find")->label == box->label) << "Tab did not reach Match case";
    const text::RgbaImage ringed = keep("find", fmt::format("window_input_check_focused_{}", look.name));
    std::string first_change;
    for (int y = int(label.top); y < int(label.bottom) && first_change.empty(); ++y)
      for (int x = int(label.left); x < int(label.right) && first_change.empty(); ++x)
        if (!(plain.at(x, y) == ringed.at(x, y)))
          first_change = fmt::format("({}, {}) in {}..{} x {}..{}", x, y, label.left, label.right, label.top,
                                     label.bottom);
    EXPECT_EQ(first_change, "") << "the ring crosses the label";
    keys("Escape");
    ASSERT_TRUE(closed("find"));
  }
}

// Tab walks each window's controls in reading order: each one it reaches
// lies right of the one before on the same row, or on a lower row; only
// the step back to the first control goes up. (Windows with a column of
// buttons at their right, as the add-address window, go down the fields
// first and then the buttons: not this rule.)
TEST_F(WindowInput, TabWalksEveryWindowInTheOrderOnTheScreen) {
  start({dialogs::k_tell_friend_name, "about", "find", dialogs::k_file_info_name, "complete-1"});
  install(k_looks[0]);
  fs::create_directories(dir_.path() / "downloads" / "Documents");
  struct Case {
    std::string_view name;
    std::function<void()> open;
  } cases[] = {
      {dialogs::k_tell_friend_name, [&] { open(command::TellFriend{}, dialogs::k_tell_friend_name); }},
      {"about", [&] { open(command::About{}, "about"); }},
      {"find", [&] { open(command::Find{}, "find"); }},
      {dialogs::k_file_info_name, [&] { open_file_info(); }},
      // Last: in the design look, whose buttons stand in another order.
      {"complete-1",
       [&] {
         install(k_looks[2]);
         tell_complete(*app_, finished_item(1));
         shown("complete-1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    // The controls Tab reaches, until one comes again: one round of the
    // window's order.
    std::vector<winui::AccessNode> seen;
    std::vector<winui::AccessNode> round;
    for (int i = 0; i < 30 && round.empty(); ++i) {
      keys("Tab");
      const auto now = focused(c.name);
      if (!now || (!seen.empty() && seen.back().id == now->id))
        continue;
      const auto again = std::ranges::find(seen, now->id, &winui::AccessNode::id);
      if (again != seen.end())
        round.assign(again, seen.end());
      seen.push_back(*now);
    }
    keep(c.name, fmt::format("window_input_tab_order_{}", c.name));
    ASSERT_GE(round.size(), 2u) << "Tab went round no controls";
    const auto centre = [](const winui::AccessNode& n) { return (n.rect.top + n.rect.bottom) / 2; };
    // From the first control on the screen.
    const auto first = std::ranges::min_element(round, [&](const auto& a, const auto& b) {
      return std::pair{centre(a), a.rect.left} < std::pair{centre(b), b.rect.left};
    });
    std::ranges::rotate(round, first);
    for (std::size_t i = 1; i < round.size(); ++i) {
      const winui::AccessNode& a = round[i - 1];
      const winui::AccessNode& b = round[i];
      const bool same_row = std::abs(centre(b) - centre(a)) < 8;
      EXPECT_TRUE(same_row ? b.rect.left > a.rect.left : centre(b) > centre(a))
          << "\"" << a.label << "\" at " << a.rect.left << "," << a.rect.top << " then \"" << b.label
          << "\" at " << b.rect.left << "," << b.rect.top;
    }
    keys("Escape");
    EXPECT_TRUE(state_closed(c.name));
  }
}

} // namespace
} // namespace tov::app
