// The batch download window and the link grabber in a real main window's
// frame on a private X server, opened by their commands and answered with
// the keyboard: a series of addresses added to the first queue, a range too
// long refused, a login kept with the site logins; twenty links on one
// server checked no more than four at a time (eight over two hosts), a
// missing file shown offline and left unticked, and the ticked links added
// as one package. Every picture is kept as test output.
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <GLFW/glfw3.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/chrome/title_bar.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/site_login.hpp"
#include "app/dialogs/batch/batch.hpp"
#include "app/dialogs/grabber/grabber.hpp"
#include "app/host/frame_request.hpp"
#include "app/model/ids.hpp"
#include "app/shell/frame_step.hpp"
#include "app/text/png.hpp"
#include "app/ui/gl_screens.hpp"
#include "app/winui/access.hpp"
#include "engine/download/engine_context.hpp"
#include "support/latch.hpp"
#include "support/recording_server.hpp"
#include "support/temp_dir.hpp"

// NOTE: last, and its macros that clash with the test framework's names
// undone.
#include "support/window_picture.hpp"
#undef None
#undef Bool
#undef Status

extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dialogs::batch::BatchState;
using dialogs::grabber::GrabberState;
using dialogs::grabber::RowCheck;

// Holds every request until the test lets the held ones go, and counts what
// it holds at once: in all, and by the Host header.
class HoldingServer {
public:
  HoldingServer() : server_([this](tov::test::RecordingServer::Exchange& exchange) { answer(exchange); }) {}
  ~HoldingServer() { open(); }

  std::uint16_t port() const { return server_.port(); }
  std::size_t held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }
  std::size_t most_held() const {
    std::lock_guard lock(mutex_);
    return most_;
  }
  std::size_t most_held_by(const std::string& host) const {
    std::lock_guard lock(mutex_);
    auto at = most_by_host_.find(host);
    return at == most_by_host_.end() ? 0 : at->second;
  }
  // The requests held now are answered; how many requests had come by then.
  std::size_t release() {
    std::lock_guard lock(mutex_);
    ++round_;
    changed_.notify_all();
    return arrived_;
  }
  std::size_t answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  // Every request from now on is answered at once.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

private:
  void answer(tov::test::RecordingServer::Exchange& exchange) {
    const std::string& request = exchange.request;
    std::string host;
    if (auto at = request.find("\r\nHost: "); at != std::string::npos)
      host = request.substr(at + 8, request.find(':', at + 8) - at - 8);
    {
      std::unique_lock lock(mutex_);
      ++arrived_;
      if (!open_) {
        ++held_;
        const std::size_t on_host = ++held_by_host_[host];
        most_ = std::max(most_, held_);
        most_by_host_[host] = std::max(most_by_host_[host], on_host);
        const std::uint64_t round = round_;
        changed_.wait(lock, [&] { return open_ || round_ != round; });
        --held_;
        --held_by_host_[host];
      }
    }
    if (request.find(" /missing.bin ") != std::string::npos)
      exchange.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    else
      exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    exchange.close();
    std::lock_guard lock(mutex_);
    ++answered_;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::size_t most_ = 0;
  std::map<std::string, std::size_t> held_by_host_;
  std::map<std::string, std::size_t> most_by_host_;
  std::uint64_t round_ = 0;
  std::size_t arrived_ = 0;
  std::size_t answered_ = 0;
  bool open_ = false;
  tov::test::RecordingServer server_; // last: its threads end first
};

ListEntry entry(std::string address) {
  ListEntry made;
  made.address = std::move(address);
  return made;
}

class BatchAndGrabberWindows : public tov::test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {
        .title = "Kestrun Download Manager 0.5.2", .width = 800, .height = 600, .position = std::pair{0, 0}};
  }
  void SetUp() override {
    tov::test::GlWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    runtime_ = std::move(Runtime::create().value());
    AppStart start;
    start.engine = download::EngineContext::create(*runtime_).value();
    start.list_path = dir_.path() / "downloads.json";
    app_ = app_new(std::move(start)).value();
    app_->downloads_dir = dir_.path() / "files";
    app_->settings.queue_panel_batch = false;
    windows_.emplace(*viewport_, *window_);
    frame_step::connect_windows(*app_, *windows_);
  }
  void TearDown() override {
    if (app_)
      frame_step::disconnect_windows(*app_);
    windows_.reset();
    server_.open();
    if (app_)
      app_teardown(std::move(app_));
    if (runtime_)
      runtime_->stop();
    tov::test::GlWindowTest::TearDown();
  }
  void step() {
    viewport_->poll();
    frame_step::app_ui_step(*app_, *windows_);
  }
  bool steps_until(const std::function<bool()>& done) {
    return tov::test::wait_until(
        [&] {
          step();
          return done();
        },
        20s);
  }
  viewport::NativeWindow* dialog(std::string_view name) { return windows_->dialog_windows.window(name); }
  // Opens the dialog's window and gives it the keyboard.
  void focus(std::string_view name) {
    ASSERT_TRUE(steps_until([&] { return dialog(name) != nullptr; })) << name;
    // Shown from its second frame.
    for (int i = 0; i < 3; ++i)
      step();
    glfwFocusWindow(dialog(name)->glfw());
    ASSERT_TRUE(
        steps_until([&] { return glfwGetWindowAttrib(dialog(name)->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  }
  void press(const char* key) { xvfb_.xdotool(std::string("key --clearmodifiers ") + key); }
  // The dialog's window as it is on the screen, kept as test output.
  void keep(std::string_view name, const std::string& file) {
    for (int i = 0; i < 3; ++i)
      step();
    const auto picture = tov::test::window_picture(*xvfb_.display(), glfwGetX11Window(dialog(name)->glfw()));
    ASSERT_TRUE(picture);
    (void)tov::test::keep_picture(*picture, file);
  }
  // Ends the windows and the App, and gives the list file it wrote last.
  std::string list_written_at_end() {
    frame_step::disconnect_windows(*app_);
    windows_.reset();
    app_teardown(std::move(app_));
    std::ifstream in(dir_.path() / "downloads.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  BatchState* batch() { return windows_->dialog_states.find<BatchState>(dialogs::k_batch_name); }
  GrabberState* grabber() { return windows_->dialog_states.find<GrabberState>(dialogs::k_grabber_name); }
  std::string url(std::string_view host, std::string_view path) const {
    return fmt::format("http://{}:{}{}", host, server_.port(), path);
  }

  tov::test::TempDir dir_;
  HoldingServer server_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<App> app_;
  std::optional<frame_step::Windows> windows_;
};

TEST_F(BatchAndGrabberWindows, BatchAddsTheSeriesToTheFirstQueueOrRefusesALongRange) {
  step();
  struct Case {
    const char* name;
    const char* to;
    bool use_auth;
    std::vector<std::string> names; // added; none: refused
  } cases[] = {
      {"batch_window_three_files", "3", false, {"img001.jpg", "img002.jpg", "img003.jpg"}},
      {"batch_window_range_too_long", "999999999", false, {}},
      {"batch_window_with_login", "2", true, {"img001.jpg", "img002.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->items.clear();
    app_->queues[0].items.clear();
    run_command(*app_, command::Batch{false});
    ASSERT_TRUE(steps_until([&] { return batch() != nullptr; }));
    batch()->address = url("127.0.0.1", "/img*.jpg");
    batch()->from = c.names.empty() ? "0" : "1";
    batch()->to = c.to;
    batch()->size = "3";
    batch()->use_auth = c.use_auth;
    batch()->login = "batch-user";
    batch()->password = "s3cret-batch-pass";
    focus(dialogs::k_batch_name);
    keep(dialogs::k_batch_name, c.name);
    press("Return");
    if (c.names.empty()) {
      for (int i = 0; i < 10; ++i)
        step();
      ASSERT_NE(batch(), nullptr) << "Enter does nothing while the range is refused";
      ASSERT_TRUE(batch()->expansion);
      EXPECT_EQ(std::get<std::string>(batch()->expansion->outcome),
                "That is more than 100,000 files: make the range smaller");
      EXPECT_TRUE(app_->items.empty());
      press("Escape");
      EXPECT_TRUE(steps_until([&] { return batch() == nullptr; }));
      EXPECT_TRUE(app_->items.empty());
      continue;
    }
    ASSERT_TRUE(steps_until([&] { return batch() == nullptr; })) << "OK closes the window";
    std::vector<std::string> added;
    for (const model::Item& item : app_->items) {
      added.push_back(item.file_name);
      ASSERT_FALSE(item.log.empty());
      EXPECT_EQ(item.log.front().text, "Added by batch download");
      EXPECT_FALSE(item.runtime.task) << "added waiting";
      EXPECT_TRUE(item.name_from_url);
    }
    EXPECT_EQ(added, c.names);
    std::vector<std::uint64_t> ids;
    for (const model::Item& item : app_->items)
      ids.push_back(item.id);
    EXPECT_EQ(app_->queues[0].items, ids);
    // The series' downloads name the user their sign-in is kept for.
    const auto login =
        site_login_for(app_->settings.site_logins, url::Url::parse(app_->items.front().url).value());
    EXPECT_EQ(login.has_value(), c.use_auth);
    EXPECT_EQ(app_->items.front().url.find("batch-user@") != std::string::npos, c.use_auth)
        << app_->items.front().url;
    if (login) {
      EXPECT_EQ(login->user + ":" + login->password, "batch-user:s3cret-batch-pass");
    }
  }
  // The list written at the end keeps the password only in its stored form.
  const std::string written = list_written_at_end();
  EXPECT_NE(written.find("img002.jpg"), std::string::npos);
  EXPECT_NE(written.find("batch-user"), std::string::npos);
  EXPECT_EQ(written.find("s3cret-batch-pass"), std::string::npos) << written;
}

// What the user types decides what the window shows where the series'
// names go: the first names, or the sentence that says why there is nothing
// to add (OK stays disabled), which a screen reader reads too.
TEST_F(BatchAndGrabberWindows, BatchSaysWhyItHasNothingToAdd) {
  step();
  run_command(*app_, command::Batch{false});
  focus(dialogs::k_batch_name);
  struct Case {
    const char* name;
    std::string typed; // into the address field, which has the focus
    std::string why;   // empty: a series to add
  } cases[] = {
      {"batch_says_nothing_typed", "", "Put a * in the address where the numbers or letters go"},
      {"batch_says_two_stars", url("127.0.0.1", "/img*-*.jpg"), "Use one * only"},
      {"batch_says_no_star", url("127.0.0.1", "/img.jpg"),
       "Put a * in the address where the numbers or letters go"},
      {"batch_says_other_scheme", "gopher://127.0.0.1/img*.jpg",
       "The address must start with http://, https:// or ftp://"},
      {"batch_shows_the_series", url("127.0.0.1", "/img*.jpg"), ""},
  };
  // The texts the window gives a screen reader this frame: its sentences
  // and what its read-only boxes hold.
  const auto read_out = [&] {
    std::vector<std::string> said;
    for (const winui::AccessNode& node : winui::access_tree(*dialog(dialogs::k_batch_name)->context())) {
      if (node.role == winui::AccessRole::label && node.value && !node.value->empty())
        said.push_back(*node.value);
      if (node.role == winui::AccessRole::textbox && !node.label.empty())
        said.push_back(node.label);
    }
    return said;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each key in a frame of its own, as a user types.
    for (const char* key : {"ctrl+a", "BackSpace"}) {
      press(key);
      for (int i = 0; i < 3; ++i)
        step();
    }
    for (std::size_t at = 0; at < c.typed.size(); at += 4) {
      xvfb_.xdotool(fmt::format("type --delay 20 '{}'", c.typed.substr(at, 4)));
      for (int i = 0; i < 3; ++i)
        step();
    }
    ASSERT_TRUE(steps_until([&] { return batch()->address == c.typed; })) << batch()->address;
    for (int i = 0; i < 3; ++i)
      step();
    const std::vector<std::string> said = read_out();
    const bool told = std::ranges::find(said, c.why) != said.end();
    if (!c.why.empty()) {
      EXPECT_TRUE(told) << testing::PrintToString(said);
    } else {
      EXPECT_NE(std::ranges::find(said, "img0.jpg"), said.end()) << testing::PrintToString(said);
    }
    keep(dialogs::k_batch_name, c.name);
  }
  press("Escape");
  EXPECT_TRUE(steps_until([&] { return batch() == nullptr; }));
  EXPECT_TRUE(app_->items.empty());
}

TEST_F(BatchAndGrabberWindows, GrabberChecksAFewAtATimeAndStartsTheTickedLinksAsOnePackage) {
  app_->settings.grabber_check = true;
  step();
  run_command(*app_, command::LinkGrabber{});
  ASSERT_TRUE(steps_until([&] { return grabber() != nullptr; }));
  std::vector<ListEntry> links;
  for (int i = 0; i < 20; ++i)
    links.push_back(entry(url("127.0.0.1", fmt::format("/file{:02}.bin", i))));
  links.push_back(entry(url("127.0.0.1", "/missing.bin")));
  for (int i = 0; i < 8; ++i)
    links.push_back(entry(url("localhost", fmt::format("/other{}.bin", i))));
  open_link_grabber(*app_, links, "Pasted");
  ASSERT_TRUE(steps_until([&] { return grabber()->rows.size() == 29u; })) << grabber()->rows.size();
  focus(dialogs::k_grabber_name);

  const auto count = [&](RowCheck::Kind kind) {
    return std::ranges::count_if(grabber()->rows, [&](const auto& row) { return row.check.kind == kind; });
  };
  bool pictured = false;
  while (count(RowCheck::Kind::not_checked) > 0 || count(RowCheck::Kind::checking) > 0) {
    // Every check the window started has reached the server.
    ASSERT_TRUE(steps_until([&] {
      const auto checking = std::size_t(count(RowCheck::Kind::checking));
      return checking > 0 && server_.held() == checking;
    })) << "held "
        << server_.held();
    if (!pictured) {
      keep(dialogs::k_grabber_name, "grabber_window_checking");
      pictured = true;
    }
    // Every answer let go has reached its row: the loop's test above must
    // not see a row still checking whose answer the window has not taken
    // yet (on a busy machine the window takes it frames later).
    const std::size_t arrived = server_.release();
    const auto checked = [&] {
      return grabber()->rows.size() - std::size_t(count(RowCheck::Kind::not_checked)) -
             std::size_t(count(RowCheck::Kind::checking));
    };
    ASSERT_TRUE(steps_until([&] { return server_.answered() >= arrived && checked() >= arrived; }))
        << "answered " << server_.answered() << " of " << arrived << ", rows checked " << checked();
  }
  EXPECT_EQ(server_.most_held_by("127.0.0.1"), 4u);
  EXPECT_EQ(server_.most_held_by("localhost"), 4u);
  EXPECT_EQ(server_.most_held(), 8u);

  const auto missing =
      std::ranges::find_if(grabber()->rows, [](const auto& row) { return row.file_name == "missing.bin"; });
  ASSERT_NE(missing, grabber()->rows.end());
  EXPECT_EQ(dialogs::grabber::check_text(missing->check), "Offline (404)");
  EXPECT_FALSE(missing->checked);
  EXPECT_EQ(count(RowCheck::Kind::online), 28);
  keep(dialogs::k_grabber_name, "grabber_window_checked");

  // Enter is "Start": the ticked links join the list as one package.
  server_.open();
  press("Return");
  ASSERT_TRUE(steps_until([&] { return grabber() == nullptr; }));
  ASSERT_EQ(app_->items.size(), 28u);
  for (const model::Item& item : app_->items) {
    ASSERT_TRUE(item.package);
    EXPECT_EQ(item.package->id, 1u);
    EXPECT_EQ(item.package->name, "Various files");
    EXPECT_EQ(item.size, 5u);
    EXPECT_EQ(item.log.front().text, "Added by Link grabber");
    EXPECT_NE(item.file_name, "missing.bin");
  }
  EXPECT_EQ(app_->queues[0].items.size(), 28u);
  EXPECT_TRUE(app_->queue_running(0));
}

// Typing finds a link by the start of its name, a space inside the typed
// text included, each key reaching the window in a frame of its own; the
// space belongs to the search and ticks no row.
TEST_F(BatchAndGrabberWindows, GrabberTypingFindsANameWithASpaceInIt) {
  app_->settings.grabber_check = false;
  step();
  run_command(*app_, command::LinkGrabber{});
  ASSERT_TRUE(steps_until([&] { return grabber() != nullptr; }));
  open_link_grabber(*app_,
                    {entry(url("127.0.0.1", "/mynotes.zip")), entry(url("127.0.0.1", "/my%20notes.bin")),
                     entry(url("127.0.0.1", "/other.bin"))},
                    "Pasted");
  ASSERT_TRUE(steps_until([&] { return grabber()->rows.size() == 3u; })) << grabber()->rows.size();
  focus(dialogs::k_grabber_name);
  // A click on the package's row gives the list the keys.
  int left = 0, top = 0;
  glfwGetWindowPos(dialog(dialogs::k_grabber_name)->glfw(), &left, &top);
  const int bar = chrome::own_title_bar() ? 32 : 0;
  xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + 300, top + bar + 61));
  for (int i = 0; i < 3; ++i)
    step();
  const auto checked = [&] {
    std::vector<bool> out;
    for (const auto& row : grabber()->rows)
      out.push_back(row.checked);
    return out;
  };
  const std::vector<bool> before = checked();
  for (const char* typed : {"my", " ", "n"}) {
    xvfb_.xdotool(fmt::format("type --delay 20 '{}'", typed));
    for (int i = 0; i < 3; ++i)
      step();
  }
  const auto focused_name = [&]() -> std::string {
    const auto rows = dialogs::grabber::display_rows(*grabber());
    const auto at = grabber()->view.focused;
    if (!at || *at >= rows.size() || rows[*at].is_package)
      return {};
    return grabber()->rows[rows[*at].index].file_name;
  };
  EXPECT_EQ(focused_name(), "my notes.bin");
  EXPECT_EQ(checked(), before) << "the typed space ticked a row";
  keep(dialogs::k_grabber_name, "grabber_typed_with_space");
}

// More links than the list shows: the keys are the list's while it has the
// focus (a click on a row); once Tab took the focus on, Space and Down
// belong to the control that has it, not to the list's row; a scroll bar
// stands beside the rows and its arrow scrolls them.
TEST_F(BatchAndGrabberWindows, GrabberListScrollsByItsBarAndHasTheKeysOnlyWhileFocused) {
  app_->settings.grabber_check = false;
  step();
  run_command(*app_, command::LinkGrabber{});
  ASSERT_TRUE(steps_until([&] { return grabber() != nullptr; }));
  std::vector<ListEntry> links;
  for (int i = 1; i <= 20; ++i)
    links.push_back(entry(url("127.0.0.1", fmt::format("/f{:02}.bin", i))));
  open_link_grabber(*app_, links, "Pasted");
  ASSERT_TRUE(steps_until([&] { return grabber()->rows.size() == 20u; })) << grabber()->rows.size();
  focus(dialogs::k_grabber_name);
  int left = 0, top = 0;
  glfwGetWindowPos(dialog(dialogs::k_grabber_name)->glfw(), &left, &top);
  const int bar = chrome::own_title_bar() ? 32 : 0;
  const auto settle = [&] {
    for (int i = 0; i < 3; ++i)
      step();
  };
  // The first link's row, then End: the last of 21 rows, 13 in view.
  xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + 300, top + bar + 79));
  settle();
  ASSERT_EQ(grabber()->view.focused, std::optional<std::size_t>(1));
  press("End");
  ASSERT_TRUE(steps_until([&] { return grabber()->view.focused == std::optional<std::size_t>(20); }));
  settle();
  EXPECT_EQ(grabber()->view.first, 8u);
  keep(dialogs::k_grabber_name, "grabber_list_scrolled_to_end");
  // Tab takes the focus on to "Hide web pages": Space ticks it, not the row.
  const bool ticked = grabber()->rows.back().checked;
  const bool hiding = grabber()->hide_web_pages;
  press("Tab");
  settle();
  press("space");
  settle();
  press("Down");
  settle();
  EXPECT_EQ(grabber()->rows.back().checked, ticked) << "Space outside the list ticked its row";
  EXPECT_NE(grabber()->hide_web_pages, hiding) << "Space did not reach the focused check box";
  EXPECT_EQ(grabber()->view.focused, std::optional<std::size_t>(20)) << "Down outside the list moved its row";
  keep(dialogs::k_grabber_name, "grabber_list_focus_passed_on");
  // The bar's upper arrow, at the list's right edge under its header.
  xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + 620, top + bar + 40));
  settle();
  EXPECT_EQ(grabber()->view.first, 7u) << "no scroll bar took the click";
  keep(dialogs::k_grabber_name, "grabber_list_scrolled_by_its_bar");
  // As assistive technology reads it: a list of links with one item a
  // display row, the focused one selected, and the package's password box
  // named for what it opens.
  std::optional<winui::AccessNode> list, password;
  std::size_t items = 0, selected = 0;
  for (const winui::AccessNode& node : winui::access_tree(*dialog(dialogs::k_grabber_name)->context())) {
    if (node.role == winui::AccessRole::listbox && node.label == "Links")
      list = node;
    if (node.role == winui::AccessRole::textbox && node.label == "Archive password")
      password = node;
  }
  ASSERT_TRUE(list) << "no list named Links";
  EXPECT_EQ(list->item_count, std::optional<std::size_t>(21));
  for (const winui::AccessNode& node : winui::access_tree(*dialog(dialogs::k_grabber_name)->context()))
    if (node.parent == list->id && node.role == winui::AccessRole::option) {
      ++items;
      if (node.selected == std::optional<bool>(true)) {
        ++selected;
        EXPECT_EQ(node.label, "f20.bin");
      }
    }
  EXPECT_EQ(items, 21u);
  EXPECT_EQ(selected, 1u);
  EXPECT_TRUE(password) << "the password box is not named Archive password";
}

// While a check runs the window looks again within a quarter of a second
// (should the check's wake be missed, the row still moves on); once every
// row is checked it asks for no such frame.
TEST_F(BatchAndGrabberWindows, GrabberLooksAgainEveryQuarterSecondWhileChecksRun) {
  app_->settings.grabber_check = true;
  step();
  run_command(*app_, command::LinkGrabber{});
  ASSERT_TRUE(steps_until([&] { return grabber() != nullptr; }));
  open_link_grabber(*app_, {entry(url("127.0.0.1", "/a.bin")), entry(url("127.0.0.1", "/b.bin"))}, "Pasted");
  ASSERT_TRUE(steps_until([&] { return grabber()->rows.size() == 2u; }));
  focus(dialogs::k_grabber_name);
  const auto checking = [&] {
    return std::ranges::count_if(grabber()->rows,
                                 [](const auto& row) { return row.check.kind == RowCheck::Kind::checking; });
  };
  // Both checks wait at the server.
  ASSERT_TRUE(steps_until([&] { return checking() == 2 && server_.held() == 2u; })) << server_.held();
  for (int frame = 0; frame < 3; ++frame) {
    (void)winui::take_frame_request();
    step();
    const auto wanted = winui::take_frame_request();
    ASSERT_TRUE(wanted) << "frame " << frame;
    EXPECT_LE(*wanted, 250ms) << "frame " << frame;
  }
  server_.open();
  ASSERT_TRUE(steps_until([&] {
    return std::ranges::all_of(grabber()->rows,
                               [](const auto& row) { return row.check.kind == RowCheck::Kind::online; });
  }));
  for (int i = 0; i < 5; ++i)
    step();
  (void)winui::take_frame_request();
  step();
  const auto idle = winui::take_frame_request();
  EXPECT_TRUE(!idle || *idle > 250ms) << idle->count() << " ms";
}

// "Start" when the list can take only some of the ticked links: those added
// before the refusal stay, with the package's password typed into the
// window (kept with their package in memory, never in the list file), and
// the first queue starts with them.
TEST_F(BatchAndGrabberWindows, AStartThatIsRefusedPartwayStartsWhatWasAdded) {
  step();
  run_command(*app_, command::LinkGrabber{});
  ASSERT_TRUE(steps_until([&] { return grabber() != nullptr; }));
  open_link_grabber(*app_,
                    {entry(url("127.0.0.1", "/a.bin")), entry(url("127.0.0.1", "/b.bin")),
                     entry(url("127.0.0.1", "/c.bin"))},
                    "Pasted");
  ASSERT_TRUE(steps_until([&] { return grabber()->rows.size() == 3u; }));
  focus(dialogs::k_grabber_name);
  // The package's password box, by the pointer, then typed into.
  int left = 0, top = 0;
  glfwGetWindowPos(dialog(dialogs::k_grabber_name)->glfw(), &left, &top);
  const int bar = chrome::own_title_bar() ? 32 : 0;
  xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + 600, top + bar + 356));
  for (int i = 0; i < 3; ++i)
    step();
  xvfb_.xdotool("type --delay 20 'pa55-w0rd'");
  ASSERT_TRUE(steps_until([&] { return grabber()->packages.front().password == "pa55-w0rd"; }))
      << grabber()->packages.front().password;
  keep(dialogs::k_grabber_name, "grabber_window_password_typed");
  // Two ids are left: the third link is refused.
  app_->next_id = model::k_no_id_left - 2;
  server_.open();
  press("Return");
  ASSERT_TRUE(steps_until([&] { return grabber() == nullptr; }));
  ASSERT_EQ(app_->items.size(), 2u);
  for (const model::Item& item : app_->items) {
    ASSERT_TRUE(item.package);
    EXPECT_EQ(item.package->password, "pa55-w0rd");
  }
  EXPECT_EQ(app_->queues[0].items.size(), 2u);
  EXPECT_TRUE(app_->list_dirty);
  EXPECT_TRUE(app_->queue_running(0)) << "the first queue did not start";
  // The list written at the end holds the two downloads, not the password.
  const std::string written = list_written_at_end();
  EXPECT_NE(written.find("b.bin"), std::string::npos);
  EXPECT_EQ(written.find("pa55-w0rd"), std::string::npos) << written;
}

} // namespace
} // namespace tov::app
