/*
 * Runs the main program as a process of its own on the private X server and handles it from
 * outside, as a user would. A test writes a list into the data folder, starts the program on that
 * folder, finds its windows by title, sends them keys and clicks through xdotool, and compares
 * what the screen shows with reference pictures. Windows are named by their X id as hex text,
 * which the lookups return and the input and picture methods take. The lookups share one xcb
 * connection, opened at the first look, while each picture opens an Xlib connection of its own.
 * The list must be written before the start, and is read back once the program has ended.
 */
#include "mainwin/main_window_program.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "support/command_output.hpp"
#include "support/latch.hpp"

// Last: its macros (None, Bool, Status) would break the headers above.
#include "support/window_close.hpp"
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

namespace tov::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The address and the destination are made up from the id and the name; nothing is created on disk
// here. An empty size stands for a download whose size is not known.
tov::model::Item fixture_item(std::uint64_t id, std::string name, tov::model::DownloadStatus status,
                              std::optional<std::uint64_t> size, std::uint64_t downloaded) {
  tov::model::Item i;
  i.id = id;
  i.url = "https://downloads.example.com/" + std::to_string(id);
  i.file_name = name;
  i.dest = fs::path("/tmp/tolvane-fixture") / name;
  i.size = size;
  i.downloaded = downloaded;
  i.status = status;
  return i;
}

// One item for each state the list shows, and values that strain its columns: an unknown size, a
// size 615 bytes short of the largest 64-bit number, a name too long to fit, and names in Hebrew
// and Arabic, written right to left. The ids run from 1 to 8, and fixture_list() counts on that.
std::vector<tov::model::Item> fixture_items() {
  using S = tov::model::DownloadStatus;
  std::vector<tov::model::Item> items;
  items.push_back(
      fixture_item(1, "ubuntu-24.04-desktop-amd64.iso", S::complete, 6'114'656'256, 6'114'656'256));
  items.push_back(fixture_item(2, "half-way.tar.xz", S::stopped, 734'003'200, 200'000'000));
  items.push_back(fixture_item(3, "waiting.zip", S::queued, std::nullopt, 0));
  items.push_back(fixture_item(4, "refused.bin", S::error, 1024, 0));
  items.push_back(
      fixture_item(5, "downloading-now.mkv", S::downloading, 18'446'744'073'709'551'000ULL, 4'000'000'000));
  items.push_back(fixture_item(6,
                               "a-very-long-file-name-that-goes-on-and-on-past-every-column-of-the-list-and-"
                               "further-still-so-that-it-must-be-cut.pdf",
                               S::stopped, 10, 5));
  items.push_back(fixture_item(7, "\u05e7\u05d5\u05d1\u05e5-\u05d1\u05e2\u05d1\u05e8\u05d9\u05ea.zip",
                               S::queued, 5'000'000'000'000'000ULL, 0));
  items.push_back(fixture_item(8, "\u0645\u0644\u0641-\u0639\u0631\u0628\u064a.rar", S::complete,
                               1'099'511'627'776ULL, 1'099'511'627'776ULL));
  return items;
}

// The program's log is kept only for a failed test, under the suite's and the test's name.
void MainWindowProgram::TearDown() {
  if (!HasFailure())
    return;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" /
                       fmt::format("{}.{}.log", test->test_suite_name(), test->name());
  // A parametrised test has slashes in its names, which turn into folders here, so the parent of
  // the whole path is made and not just test-output.
  fs::create_directories(out.parent_path());
  std::ofstream(out) << log();
}

// A test may change the returned list before it hands it to write_list(), where the look alone is
// not enough.
tov::store::ListFile MainWindowProgram::fixture_list(const Look& look) {
  tov::store::ListFile list;
  list.items = fixture_items();
  // One past the highest id of fixture_items(); it has to grow when an item is added there.
  list.next_id = 9;
  list.settings.theme = std::string(look.theme);
  list.settings.kestrun_workspace = look.workspace;
  list.settings.always_dark = look.dark;
  list.settings.language_asked = true;
  list.settings.language = "en";
  // A torrent the test hands the program starts its session: it looks for
  // no peers beyond what the test gives it.
  list.settings.torrent_dht = false;
  list.settings.torrent_lsd = false;
  list.settings.torrent_upnp = false;
  return list;
}

void MainWindowProgram::write_list(const Look& look) const {
  write_list(fixture_list(look));
}

// The assertion leaves only this function: when the list cannot be serialized no file is written,
// and the calling test still goes on to its next line.
void MainWindowProgram::write_list(const tov::store::ListFile& list) const {
  const std::vector<tov::model::Item>& items = list.items;
  const tov::store::ListView view{list.next_id,           items,         list.columns,
                                  list.workspace_columns, list.settings, list.queues};
  fs::create_directories(data());
  auto bytes = tov::store::serialize_list(data() / "downloads.json", view);
  ASSERT_TRUE(bytes);
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before a test starts the program.
  std::ofstream(data() / "downloads.json") << *bytes;
}

tov::test::RunningProgram MainWindowProgram::start(std::vector<std::pair<std::string, std::string>> env,
                                                   const std::vector<std::string>& arguments) const {
  // Mesa draws in software, so that the pictures do not depend on the machine's graphics card. The
  // leak check is off because leaks found at exit would change the exit code, which close()
  // expects to be 0.
  std::vector<std::pair<std::string, std::string>> all{{"DISPLAY", *xvfb_.display()},
                                                       {"TOV_DATA_DIR", data().string()},
                                                       {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                       {"TOV_LOG", "debug"},
                                                       {"ASAN_OPTIONS", "detect_leaks=0"},
                                                       // No desktop bus: no notification-area icon
                                                       // unless a test gives one.
                                                       {"DBUS_SESSION_BUS_ADDRESS", ""},
                                                       // The same free space on every machine, as the
                                                       // pictures show it.
                                                       {"TOV_TEST_FREE_SPACE", "80000000000"}};
  // The caller's pairs come after the defaults; a name given in both reaches with_env() twice, the
  // caller's value last.
  all.insert(all.end(), env.begin(), env.end());
  std::vector<std::string> command{k_main_program.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return tov::test::start_program(command, tov::test::with_env(std::move(all)));
}

// Read anew at each call, so a wait that polls it sees the lines added since.
std::string MainWindowProgram::log() const {
  return tov::test::read_file(data() / "logs" / "tov.log");
}

// Counts places where the text occurs, not whole lines. The search goes on one character after
// each hit, so overlapping hits count too: "aa" is found twice in "aaa".
std::size_t MainWindowProgram::count_logged(std::string_view line) const {
  const std::string text = log();
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    ++count;
  return count;
}

MainWindowProgram::~MainWindowProgram() {
  // Null when no test looked for a window, or when the last look dropped a broken connection.
  if (x_ != nullptr)
    xcb_disconnect(x_);
}

namespace {

// The atom named `name` on connection `x`; none when the server does not answer.
xcb_atom_t atom_named(xcb_connection_t* x, std::string_view name) {
  // The 0 asks the server to make the atom when no client has used the name yet, so the number is
  // good even before the program's first window.
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::uint16_t(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
  std::free(reply);
  return atom;
}

// The text of a property of 8-bit items of `type` asked by `cookie`; none
// otherwise, or when the window has gone meanwhile (an error answers).
std::optional<std::string> property_text(xcb_connection_t* x, xcb_get_property_cookie_t cookie,
                                         xcb_atom_t type) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(x, cookie, &error);
  std::free(error);
  std::optional<std::string> text;
  // A property that is absent or of another type still gets a reply, with a different type in it,
  // so a reply alone proves nothing. The value has no closing zero, hence the explicit length.
  if (reply != nullptr && reply->type == type && reply->format == 8)
    text.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                 std::size_t(xcb_get_property_value_length(reply)));
  std::free(reply);
  return text;
}

} // namespace

std::vector<MainWindowProgram::TitledWindow> MainWindowProgram::titled_windows() const {
  // Looks start at least 10 ms apart, since the waits call this over and over: when the last one
  // began 4 ms ago, this one sleeps 6 ms first.
  const auto next_look = last_look_ + 10ms;
  if (const auto now = std::chrono::steady_clock::now(); now < next_look)
    std::this_thread::sleep_for(next_look - now);
  last_look_ = std::chrono::steady_clock::now();
  std::vector<TitledWindow> out;
  if (!xvfb_.display())
    return out;
  if (x_ == nullptr) {
    // xcb_connect() never returns null; a failed connection is told by the error check below. On
    // such a connection the atoms come out as 0, and are asked again with the next connection.
    x_ = xcb_connect(xvfb_.display()->c_str(), nullptr);
    net_wm_name_ = atom_named(x_, "_NET_WM_NAME");
    utf8_string_ = atom_named(x_, "UTF8_STRING");
  }
  // A broken connection gives an empty answer this time, and the next look connects afresh.
  if (xcb_connection_has_error(x_) != 0) {
    xcb_disconnect(x_);
    x_ = nullptr;
    return out;
  }
  // Level by level, each level's questions sent at once: a few round trips
  // for the whole tree. A window gone meanwhile answers with an error and
  // is left out.
  std::vector<xcb_window_t> level{xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root};
  // Each round lists the children of the level above, so the root itself is never in the result.
  while (!level.empty()) {
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(level.size());
    for (const xcb_window_t window : level)
      trees.push_back(xcb_query_tree(x_, window));
    std::vector<xcb_window_t> children;
    for (const xcb_query_tree_cookie_t cookie : trees) {
      xcb_generic_error_t* error = nullptr;
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x_, cookie, &error);
      std::free(error);
      if (tree == nullptr)
        continue;
      const xcb_window_t* first = xcb_query_tree_children(tree);
      // The ids lie inside the reply, so they are copied before it is freed.
      children.insert(children.end(), first, first + xcb_query_tree_children_length(tree));
      std::free(tree);
    }
    struct Questions {
      xcb_get_window_attributes_cookie_t attributes;
      xcb_get_property_cookie_t net_name;
      xcb_get_property_cookie_t name;
    };
    std::vector<Questions> questions;
    questions.reserve(children.size());
    for (const xcb_window_t window : children)
      questions.push_back({xcb_get_window_attributes(x_, window),
                           xcb_get_property(x_, 0, window, net_wm_name_, utf8_string_, 0, 4096),
                           xcb_get_property(x_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 4096)});
    // All three answers are collected for each window, even when the first is an error, so that
    // none stays queued on the connection.
    for (std::size_t i = 0; i < children.size(); ++i) {
      xcb_generic_error_t* error = nullptr;
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(x_, questions[i].attributes, &error);
      std::free(error);
      std::optional<std::string> title = property_text(x_, questions[i].net_name, utf8_string_);
      std::optional<std::string> name = property_text(x_, questions[i].name, XCB_ATOM_STRING);
      // The UTF-8 name goes first; the older WM_NAME counts only when that is missing or of
      // another type.
      if (!title)
        title = std::move(name);
      // The id is written as hex with 0x, the form xdotool takes and grab() reads back. Viewable
      // means that the window and all its ancestors are mapped; a hidden window is listed too,
      // marked as not viewable.
      if (title && attributes != nullptr)
        out.push_back({fmt::format("0x{:x}", children[i]), std::move(*title),
                       attributes->map_state == XCB_MAP_STATE_VIEWABLE});
      std::free(attributes);
    }
    // Untitled windows go down to the next level as well, so a titled window inside a window
    // manager's frame is still found.
    level = std::move(children);
  }
  return out;
}

// The title is a regular expression that must match the whole title, so its special characters
// need escaping. A viewable window wins over hidden ones found earlier; with none viewable, the
// first hidden match is returned.
std::optional<std::string> MainWindowProgram::window_titled(std::string_view title) const {
  const std::regex whole(title.begin(), title.end());
  std::optional<std::string> first;
  for (TitledWindow& window : titled_windows()) {
    if (!std::regex_match(window.title, whole))
      continue;
    if (window.viewable)
      return std::move(window.id);
    if (!first)
      first = std::move(window.id);
  }
  return first;
}

bool MainWindowProgram::viewable(std::string_view title) const {
  const std::regex whole(title.begin(), title.end());
  return std::ranges::any_of(titled_windows(), [&](const TitledWindow& window) {
    return window.viewable && std::regex_match(window.title, whole);
  });
}

// The id comes from a second look after the wait, so the result can still be empty when the window
// closes between the two.
std::optional<std::string> MainWindowProgram::wait_window(std::string_view title) const {
  if (!tov::test::wait_until([&] { return viewable(title); }, 30s))
    return std::nullopt;
  return window_titled(title);
}

// Hidden counts as gone: the window need not be destroyed. False means that it was still viewable
// after 30 s.
bool MainWindowProgram::gone(std::string_view title) const {
  return tov::test::wait_until([&] { return !viewable(title); }, 30s);
}

void MainWindowProgram::keys(const std::string& id, std::string_view keys) const {
  // With --sync xdotool waits until the window has the focus. The keys go to whatever window is
  // focused, so without the wait the first ones could land in another.
  xdotool(fmt::format("windowfocus --sync {} key --delay 60 {}", id, keys));
}

void MainWindowProgram::type(const std::string& id, std::string_view text) const {
  xdotool(fmt::format("windowfocus --sync {} type --delay 30 '{}'", id, text));
}

void MainWindowProgram::click(const std::string& id, int x, int y) const {
  (void)settled(id);
  // Held as a hand holds it: the window draws frames between the press and
  // the release, and the control must stay pressed through them.
  xdotool(fmt::format("mousemove --window {} {} {} sleep 0.1 mousedown 1 sleep 0.15 mouseup 1", id, x, y));
}

// Waits for any viewable window with the menu's title, so no menu may be open beforehand. Unlike
// click(), it does not let the window settle first.
std::optional<std::string> MainWindowProgram::right_click_menu(const std::string& id, int x, int y,
                                                               std::chrono::milliseconds within) const {
  xdotool(fmt::format("mousemove --window {} {} {} sleep 0.1 mousedown 3 sleep 0.15 mouseup 3", id, x, y));
  if (!tov::test::wait_until([&] { return viewable(k_menu_title); }, within))
    return std::nullopt;
  return window_titled(k_menu_title);
}

// A window is viewable before anything is drawn in it, so the log must also tell of the first
// frame.
std::optional<std::string> MainWindowProgram::wait_for_main() const {
  if (!tov::test::wait_until(
          [&] { return viewable(k_main_title) && log().find("first frame drawn") != std::string::npos; },
          30s))
    return std::nullopt;
  return window_titled(k_main_title);
}

void MainWindowProgram::focus() const {
  // xdotool matches a name anywhere in a title; the anchors keep out windows whose titles merely
  // contain the main one's.
  xdotool(fmt::format("search --sync --name '^{}$' windowfocus --sync", k_main_title));
}

tov::text::RgbaImage MainWindowProgram::grab(const std::string& id) const {
  Display* display = XOpenDisplay(xvfb_.display()->c_str());
  const ::Window xid = std::stoul(id, nullptr, 16);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, xid, &attributes);
  // From the screen, so that the menu windows over it are in the picture.
  const ::Window root = DefaultRootWindow(display);
  int x = 0, y = 0;
  ::Window child = 0;
  // The window's corner in screen coordinates, negative when the window hangs over the left or top
  // edge.
  XTranslateCoordinates(display, xid, root, 0, 0, &x, &y, &child);
  // Only the part on the screen can be read (the rest stays black): asking
  // for more fails, and a window gone meanwhile reads as nothing, not as an
  // error that ends the test program.
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  // A window 800 wide at x = -20 is read from screen column 0 up to 780, and fills the picture's
  // columns 20 to 799; columns 0 to 19 stay black.
  const int right = std::min(x + attributes.width, DisplayWidth(display, DefaultScreen(display)));
  const int bottom = std::min(y + attributes.height, DisplayHeight(display, DefaultScreen(display)));
  tov::text::RgbaImage out(attributes.width, attributes.height, tov::theme::Color{0, 0, 0, 255});
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XImage* image = right > left && bottom > top ? XGetImage(display, root, left, top, unsigned(right - left),
                                                           unsigned(bottom - top), AllPlanes, ZPixmap)
                                               : nullptr;
  // Brings in any error still on its way while the quiet handler is set; Xlib's default handler
  // would end the process.
  XSync(display, False);
  XSetErrorHandler(previous);
  if (image) {
    for (int row = top; row < bottom; ++row)
      for (int column = left; column < right; ++column) {
        // The pixel is taken as 0xRRGGBB, and each cast keeps the low 8 bits: 0x336699 gives red
        // 0x33, green 0x66, blue 0x99.
        const unsigned long p = XGetPixel(image, column - left, row - top);
        out.at(column - x, row - y) =
            tov::theme::Color{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255};
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return out;
}

tov::text::RgbaImage MainWindowProgram::settled(const std::string& id) const {
  // Settled once the window's part of the screen has gone 300 ms without
  // being drawn (the server's damage reports say when it is), or two grabs
  // 300 ms apart agree (a program that draws the same picture again and
  // again), or after 6 s.
  constexpr auto quiet = 300ms;
  Display* display = XOpenDisplay(xvfb_.display()->c_str());
  int damage_event = 0, damage_error = 0;
  if (display == nullptr || XDamageQueryExtension(display, &damage_event, &damage_error) == 0) {
    if (display != nullptr)
      XCloseDisplay(display);
    // Without damage reports the test is marked failed, but the caller still gets a picture.
    ADD_FAILURE() << "the X server reports no damage";
    return grab(id);
  }
  // Drawing into any window is reported on the root, in screen coordinates.
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const ::Window root = DefaultRootWindow(display);
  // Raw rectangles are reported for each drawing, with no need to clear the damage in between.
  const Damage damage = XDamageCreate(display, root, XDamageReportRawRectangles);
  const ::Window xid = std::stoul(id, nullptr, 16);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, xid, &attributes);
  int left = 0, top = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, xid, root, 0, 0, &left, &top, &child);
  // The damage watch is in place on the server before the first grab, so drawing that comes after
  // that grab is not missed.
  XSync(display, False);
  // True when the two rectangles overlap; touching edges do not count. For a window covering
  // columns 100 to 299, an area starting at 300 is outside, and so is one 10 wide starting at 90.
  const auto in_window = [&](const XRectangle& area) {
    return area.x < left + attributes.width && left < area.x + area.width &&
           area.y < top + attributes.height && top < area.y + area.height;
  };

  const auto start = std::chrono::steady_clock::now();
  // Counting starts now, so even a window that is already still takes 300 ms.
  auto last_drawn = start;
  auto next_grab = start + quiet;
  tov::text::RgbaImage last = grab(id);
  std::optional<tov::text::RgbaImage> out;
  for (int grabs = 0; !out;) {
    while (XPending(display) > 0) {
      XEvent event{};
      XNextEvent(display, &event);
      // The server hands out extension event numbers at run time, so the type is compared with the
      // base asked for above.
      if (event.type == damage_event + XDamageNotify &&
          in_window(reinterpret_cast<const XDamageNotifyEvent&>(event).area))
        last_drawn = std::chrono::steady_clock::now();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_drawn >= quiet) {
      out = grab(id);
    } else if (now >= next_grab) {
      tov::text::RgbaImage again = grab(id);
      const auto d = tov::text::max_channel_difference(again, last);
      // Pictures of different sizes have no difference and count as changed. The counter goes up
      // only when the two differ, so a window that never rests is taken as it is at the twentieth
      // comparison: 20 times 300 ms makes the 6 s.
      if ((d && *d == 0) || ++grabs == 20)
        out = std::move(again);
      else
        last = std::move(again);
      // Counted from after the grab, so that the time the grab took does not shorten the gap
      // between two pictures.
      next_grab = std::chrono::steady_clock::now() + quiet;
    } else {
      // Both times are still ahead in this branch, so the wait is never negative, which poll()
      // would take as endless. Rounding up keeps a rest of 0.4 ms from becoming 0 and the loop
      // from spinning. New damage ends the wait early.
      const auto until = std::min(next_grab, last_drawn + quiet);
      pollfd wait{ConnectionNumber(display), POLLIN, 0};
      (void)::poll(&wait, 1, int(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
    }
  }
  // Done and synced under the quiet handler, so that a late error cannot reach the default one.
  XDamageDestroy(display, damage);
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return std::move(*out);
}

fs::path MainWindowProgram::keep(const tov::text::RgbaImage& image, const std::string& name) const {
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
  fs::create_directories(out.parent_path());
  EXPECT_TRUE(tov::text::write_png(out, image)) << out;
  return out;
}

// The picture is kept before anything is compared, so a missing reference or a failed comparison
// leaves it for a look. The two must have the same size, and no channel may differ by more than
// the tolerance.
void MainWindowProgram::check(const tov::text::RgbaImage& image, const std::string& name) const {
  const fs::path out = keep(image, name);
  const fs::path reference = fs::path(TOV_TESTS_DIR) / "mainwin" / "screens" / (name + ".png");
  auto want = tov::text::read_png(reference);
  ASSERT_TRUE(want) << "no reference " << reference << "; the screenshot is " << out;
  auto difference = tov::text::max_channel_difference(image, *want);
  ASSERT_TRUE(difference) << name << ": size differs";
  EXPECT_LE(*difference, k_picture_tolerance) << name << ": see " << out;
}

// A window can rest for 300 ms on a picture that is not yet its last. With a reference at hand it
// is settled again until the picture fits or 15 s are over; without one there is nothing to wait
// for, and check() reports it missing.
void MainWindowProgram::check_settled(const std::string& id, const std::string& name) const {
  const fs::path reference = fs::path(TOV_TESTS_DIR) / "mainwin" / "screens" / (name + ".png");
  const auto want = tov::text::read_png(reference);
  tov::text::RgbaImage image = settled(id);
  if (want)
    (void)tov::test::wait_until(
        [&] {
          const auto difference = tov::text::max_channel_difference(image, *want);
          if (difference && *difference <= k_picture_tolerance)
            return true;
          // Kept even when it does not fit, so check() judges and saves the newest picture.
          image = settled(id);
          return false;
        },
        15s);
  check(image, name);
}

// Only sends the request; the program may answer with a question or take its time, and nothing
// here waits for it.
void MainWindowProgram::ask_to_close(const std::string& id) const {
  EXPECT_TRUE(tov::test::ask_to_close(*xvfb_.display(), id));
}

// The list file is read after the wait for the program's end, so it holds what the program saved
// on its way out. A program that has not ended within 30 s, or ended with a code other than 0,
// fails the test, but the file is read all the same.
std::optional<tov::store::ListFile> MainWindowProgram::close(tov::test::RunningProgram& program,
                                                             const std::string& id) const {
  ask_to_close(id);
  auto run = program.wait_for(30s);
  EXPECT_TRUE(run);
  if (run) {
    EXPECT_EQ(run->code, 0) << run->err;
  }
  return tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
}

} // namespace tov::test
