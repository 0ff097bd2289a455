#include "mainwin/main_window_program.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "support/command_output.hpp"
#include "support/latch.hpp"

// Last: its macros (None, Bool, Status) would break the headers above.
#include "support/window_close.hpp"
#include <X11/Xutil.h>

namespace tov::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

void MainWindowProgram::TearDown() {
  if (!HasFailure())
    return;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" /
                       fmt::format("{}.{}.log", test->test_suite_name(), test->name());
  fs::create_directories(out.parent_path());
  std::ofstream(out) << log();
}

tov::store::ListFile MainWindowProgram::fixture_list(const Look& look) {
  tov::store::ListFile list;
  list.items = fixture_items();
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

void MainWindowProgram::write_list(const tov::store::ListFile& list) const {
  const std::vector<tov::model::Item>& items = list.items;
  const tov::store::ListView view{list.next_id,           items,         list.columns,
                                  list.workspace_columns, list.settings, list.queues};
  fs::create_directories(data());
  auto bytes = tov::store::serialize_list(data() / "downloads.json", view);
  ASSERT_TRUE(bytes);
  std::ofstream(data() / "downloads.json") << *bytes;
}

tov::test::RunningProgram MainWindowProgram::start(std::vector<std::pair<std::string, std::string>> env,
                                                   const std::vector<std::string>& arguments) const {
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
  all.insert(all.end(), env.begin(), env.end());
  std::vector<std::string> command{k_main_program.string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return tov::test::start_program(command, tov::test::with_env(std::move(all)));
}

std::string MainWindowProgram::log() const {
  return tov::test::read_file(data() / "logs" / "tov.log");
}

std::optional<std::string> MainWindowProgram::window_titled(std::string_view title) const {
  const std::string tree = output_of(fmt::format("xwininfo -display {} -root -tree", *xvfb_.display()));
  const std::regex line(fmt::format(R"((0x[0-9a-f]+) "{}")", title));
  std::smatch match;
  if (std::regex_search(tree, match, line))
    return match[1].str();
  return std::nullopt;
}

bool MainWindowProgram::viewable(std::string_view title) const {
  auto id = window_titled(title);
  return id &&
         output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), *id)).find("IsViewable") !=
             std::string::npos;
}

std::optional<std::string> MainWindowProgram::wait_window(std::string_view title) const {
  if (!tov::test::wait_until([&] { return viewable(title); }, 30s))
    return std::nullopt;
  return window_titled(title);
}

bool MainWindowProgram::gone(std::string_view title) const {
  return tov::test::wait_until([&] { return !viewable(title); }, 30s);
}

void MainWindowProgram::keys(const std::string& id, std::string_view keys) const {
  xdotool(fmt::format("windowfocus --sync {} key --delay 60 {}", id, keys));
}

void MainWindowProgram::type(const std::string& id, std::string_view text) const {
  xdotool(fmt::format("windowfocus --sync {} type --delay 30 '{}'", id, text));
}

void MainWindowProgram::click(const std::string& id, int x, int y) const {
  (void)settled(id);
  xdotool(fmt::format("mousemove --window {} {} {} sleep 0.1 click 1", id, x, y));
}

std::optional<std::string> MainWindowProgram::wait_for_main() const {
  if (!tov::test::wait_until(
          [&] { return viewable(k_main_title) && log().find("first frame drawn") != std::string::npos; },
          30s))
    return std::nullopt;
  return window_titled(k_main_title);
}

void MainWindowProgram::focus() const {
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
  XTranslateCoordinates(display, xid, root, 0, 0, &x, &y, &child);
  // Only the part on the screen can be read (the rest stays black): asking
  // for more fails, and a window gone meanwhile reads as nothing, not as an
  // error that ends the test program.
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(x + attributes.width, DisplayWidth(display, DefaultScreen(display)));
  const int bottom = std::min(y + attributes.height, DisplayHeight(display, DefaultScreen(display)));
  tov::text::RgbaImage out(attributes.width, attributes.height, tov::theme::Color{0, 0, 0, 255});
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XImage* image = right > left && bottom > top ? XGetImage(display, root, left, top, unsigned(right - left),
                                                           unsigned(bottom - top), AllPlanes, ZPixmap)
                                               : nullptr;
  XSync(display, False);
  XSetErrorHandler(previous);
  if (image) {
    for (int row = top; row < bottom; ++row)
      for (int column = left; column < right; ++column) {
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
  tov::text::RgbaImage last = grab(id);
  for (int tries = 0; tries < 20; ++tries) {
    std::this_thread::sleep_for(300ms);
    tov::text::RgbaImage now = grab(id);
    auto d = tov::text::max_channel_difference(now, last);
    if (d && *d == 0)
      return now;
    last = std::move(now);
  }
  return last;
}

fs::path MainWindowProgram::keep(const tov::text::RgbaImage& image, const std::string& name) const {
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
  fs::create_directories(out.parent_path());
  EXPECT_TRUE(tov::text::write_png(out, image)) << out;
  return out;
}

void MainWindowProgram::check(const tov::text::RgbaImage& image, const std::string& name) const {
  const fs::path out = keep(image, name);
  const fs::path reference = fs::path(TOV_TESTS_DIR) / "mainwin" / "screens" / (name + ".png");
  auto want = tov::text::read_png(reference);
  ASSERT_TRUE(want) << "no reference " << reference << "; the screenshot is " << out;
  auto difference = tov::text::max_channel_difference(image, *want);
  ASSERT_TRUE(difference) << name << ": size differs";
  EXPECT_LE(*difference, k_picture_tolerance) << name << ": see " << out;
}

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
          image = settled(id);
          return false;
        },
        15s);
  check(image, name);
}

void MainWindowProgram::ask_to_close(const std::string& id) const {
  EXPECT_TRUE(tov::test::ask_to_close(*xvfb_.display(), id));
}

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
