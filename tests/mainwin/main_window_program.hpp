#pragma once
// The real `tolvane` on a private X server, for the tests that look at and
// drive its main window: a list written into a temporary data folder, the
// program started on it at TOV_LOG=debug, its window found, focused,
// pictured (once settled) and compared with reference pictures kept beside
// the tests, and closed as a user closes it, with the list it saved read back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "app/store/list_file.hpp"
#include "app/text/png.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace tov::test {

inline const std::filesystem::path k_main_program = std::filesystem::path(TOV_BIN_DIR) / "tolvane";
inline constexpr std::string_view k_main_title = "Kestrun Download Manager 0.5.2";
inline constexpr std::string_view k_menu_title = "tolvane menu 0";
inline constexpr std::string_view k_about_title = "About Kestrun Download Manager";

// llvmpipe's rounding may differ by a step or two between versions.
inline constexpr int k_picture_tolerance = 8;

tov::model::Item fixture_item(std::uint64_t id, std::string name, tov::model::DownloadStatus status,
                              std::optional<std::uint64_t> size, std::uint64_t downloaded);

// Every status, a long name, right-to-left names, sizes past a petabyte.
std::vector<tov::model::Item> fixture_items();

struct Look {
  std::string_view name;
  std::string_view theme;
  bool workspace;
  bool dark;
};

class MainWindowProgram : public testing::Test {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
  }
  // A failed test's program log is kept as test output beside its pictures.
  void TearDown() override;
  ~MainWindowProgram() override;

  std::filesystem::path data() const { return dir_.path() / "data"; }

  // Writes downloads.json with the fixture's items in `look`.
  void write_list(const Look& look) const;
  // Writes downloads.json as it stands in `list`.
  void write_list(const tov::store::ListFile& list) const;
  // The fixture's list in `look`.
  static tov::store::ListFile fixture_list(const Look& look);

  // Started on the data folder with `arguments`; `env` is added to the
  // program's own.
  tov::test::RunningProgram start(std::vector<std::pair<std::string, std::string>> env = {},
                                  const std::vector<std::string>& arguments = {}) const;

  std::string log() const;
  // How many times the log holds `line`.
  std::size_t count_logged(std::string_view line) const;

  // A window with a title on the test's X server; `id` in hexadecimal, as
  // xdotool and xwininfo print it.
  struct TitledWindow {
    std::string id;
    std::string title;
    bool viewable;
  };
  // Every window with a title (the UTF-8 _NET_WM_NAME, else WM_NAME, as
  // xwininfo shows it), read over one connection to the server rather than
  // by a program started for each look. Tests poll this: it looks at most
  // every 10 ms, leaving the cores to the program they wait for.
  std::vector<TitledWindow> titled_windows() const;
  // `title` is a regular expression the whole title matches. A viewable
  // window of that title, else the first.
  std::optional<std::string> window_titled(std::string_view title) const;
  bool viewable(std::string_view title) const;
  // The window titled `title` once it is viewable and has drawn (30 s at
  // the most); whether it has gone within 30 s.
  std::optional<std::string> wait_window(std::string_view title) const;
  bool gone(std::string_view title) const;
  // Keys (xdotool's names) and text typed into window `id`, focused first.
  void keys(const std::string& id, std::string_view keys) const;
  void type(const std::string& id, std::string_view text) const;
  // A left click at (x, y) in window `id` once its frame has settled (a
  // click that reaches a window still laying out its first frames can land
  // where its button is not yet), the button held down for 0.15 s.
  void click(const std::string& id, int x, int y) const;
  // A right click at (x, y) in window `id`, held as `click` holds it; the
  // menu window it opens once that is viewable, within `within`.
  std::optional<std::string> right_click_menu(const std::string& id, int x, int y,
                                              std::chrono::milliseconds within) const;
  // The main window's id once it is shown and has drawn its first frame.
  std::optional<std::string> wait_for_main() const;
  void xdotool(const std::string& args) const { xvfb_.xdotool(args); }
  void focus() const;

  // The window's part of the screen, with any menu window over it.
  tov::text::RgbaImage grab(const std::string& id) const;
  // Two grabs a moment apart that agree: the frame has settled.
  tov::text::RgbaImage settled(const std::string& id) const;
  // Kept as test output under `name`.
  std::filesystem::path keep(const tov::text::RgbaImage& image, const std::string& name) const;
  // Kept as output; compared with the reference of the same name.
  void check(const tov::text::RgbaImage& image, const std::string& name) const;
  // The settled picture of window `id` against the reference: the desktop
  // theme's file icons come from a worker of the program's, which a loaded
  // machine slows, so a settled picture that differs is taken again for up
  // to 15 s before it counts.
  void check_settled(const std::string& id, const std::string& name) const;

  void ask_to_close(const std::string& id) const;
  // Closes the window; the list it saved.
  std::optional<tov::store::ListFile> close(tov::test::RunningProgram& program, const std::string& id) const;

  tov::test::TempDir dir_;
  tov::test::Xvfb xvfb_;

private:
  mutable xcb_connection_t* x_ = nullptr;
  mutable xcb_atom_t net_wm_name_ = 0;
  mutable xcb_atom_t utf8_string_ = 0;
  mutable std::chrono::steady_clock::time_point last_look_{};
};

} // namespace tov::test
