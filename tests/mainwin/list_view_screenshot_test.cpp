// The downloads list drawn in a real native window (Xvfb, Mesa's software
// renderer) over downloads of every status with long, right-to-left names
// and huge sizes: the classic, workspace and design-system looks, light and
// dark, with a sorted column, selected rows, the focus mark and a hovered
// header; right to left; the filter popups; the empty states. Each picture
// is kept as test output and compared with the reference beside this test.

#include <algorithm>
#include <chrono>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/icons/fileicons.hpp"
#include "list_fixture.hpp"
#include "support/latch.hpp"

namespace tov::main_window::test {
namespace {

class ListScreens : public ListWindow {
protected:
  // Selected rows, a focused row with its keyboard mark, the list active,
  // sorted by Size descending.
  void arrange_state(bool workspace) {
    state_.workspace = workspace;
    auto& columns = state_.current().columns;
    columns.sort_column = 2;
    columns.sort_direction = list::SortDirection::descending;
    app_->selection.ids = {1, 3};
    app_->selection.focus = 3;
    app_->selection.anchor = 1;
    state_.active = true;
  }

  // The desktop theme's file icons are fetched by a worker; the pictures
  // hold them, so the frames wait for its answers (at most 10 s).
  void await_file_icons() {
    auto& cache = fileicons::file_icon_cache();
    std::vector<fileicons::FileIconKey> keys;
    for (const auto& item : app_->items) {
      keys.push_back(fileicons::icon_key(fileicons::File{item.file_name}));
      (void)cache.lookup(keys.back(), 16, [] {});
    }
    (void)tov::test::wait_until(
        [&] {
          return std::ranges::all_of(keys, [&](const fileicons::FileIconKey& key) {
            const auto state = cache.state(key, 16);
            return state && !std::holds_alternative<fileicons::Pending>(*state);
          });
        },
        std::chrono::seconds(10));
  }

  // A few frames: one with a navigation key the paused list ignores
  // (so that the focus mark shows), the pointer over a header cell.
  text::RgbaImage shoot(float pointer_x = -1, float pointer_y = -1) {
    await_file_icons();
    for (int i = 0; i < 4; ++i) {
      window_->input = {};
      window_->input.inside = pointer_x >= 0;
      window_->input.cursor_x = pointer_x;
      window_->input.cursor_y = pointer_y;
      // The key set in frame 1 is seen by frame 2, which must ignore it.
      state_.keyboard_paused = i == 1 || i == 2;
      frame([&] {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[io.KeyMap[ImGuiKey_DownArrow]] = i == 1;
      });
    }
    state_.keyboard_paused = false;
    return last_;
  }
};

TEST_F(ListScreens, LooksLightAndDark) {
  struct Case {
    const char* name;
    const char* theme;
    bool dark;
    bool workspace;
  };
  const Case cases[] = {
      {"list_classic_light", "classic", false, false},
      {"list_classic_dark", "classic", true, false},
      {"list_workspace_light", "kestrun", false, true},
      {"list_workspace_dark", "kestrun", true, true},
      {"list_shell_light", "oressa", false, true},
      {"list_shell_dark", "oressa", true, true},
      // The design look's tall rows without the workspace: the Source chip
      // a pill in its cell's middle.
      {"list_shell_plain_light", "oressa", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    look(c.theme, c.dark);
    state_ = {};
    arrange_state(c.workspace);
    // The pointer over the header's Status cell.
    const auto image = shoot(340, 18);
    check_list_screen(image, c.name);
    EXPECT_EQ(result_.shown, 7u);
  }
}

TEST_F(ListScreens, RightToLeft) {
  rtl_ = true;
  look("classic", false);
  arrange_state(false);
  check_list_screen(shoot(), "list_rtl");
}

TEST_F(ListScreens, FilterPopups) {
  viewport_->capture_popups(true);
  struct Case {
    const char* name;
    std::uint64_t column;
    list::ColumnFilter filter;
  };
  const Case cases[] = {
      {"list_filter_status", 3, list::ChoicesFilter{{"Downloading", "Complete"}}},
      {"list_filter_text", 0, list::TextFilter{"iso"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    look("classic", false);
    state_ = {};
    state_.current().filters[c.column] = c.filter;
    state_.popup = FilterPopup{c.column, 200, 30, 0};
    const auto image = shoot();
    check_list_screen(image, c.name);
    ASSERT_EQ(viewport_->popups().size(), 1u);
    ASSERT_TRUE(viewport_->popups()[0]->captured);
    check_list_screen(*viewport_->popups()[0]->captured, std::string(c.name) + "_popup");
  }
}

// While the list has the keyboard and its cues show, a 2-point frame in the
// accent colour runs round it, in every look (the shell's too); without the
// keyboard it does not.
TEST_F(ListScreens, TheKeyboardFrameShowsInEveryLook) {
  for (const char* theme_id : {"classic", "kestrun", "oressa"}) {
    SCOPED_TRACE(theme_id);
    look(theme_id, false);
    const bool workspace = std::string_view(theme_id) != "classic";
    const theme::Color accent = winui::colour(theme::Role::accent);
    const int x = static_cast<int>(list_rect_.left) + 1;
    const int y = static_cast<int>((list_rect_.top + list_rect_.bottom) / 2);
    state_ = {};
    arrange_state(workspace);
    EXPECT_EQ(shoot().at(x, y), accent) << "with the keyboard";
    state_ = {};
    arrange_state(workspace);
    state_.active = false;
    EXPECT_NE(shoot().at(x, y), accent) << "without it";
  }
}

TEST_F(ListScreens, EmptyStates) {
  struct Case {
    const char* name;
    bool clear_list;
    bool workspace;
    float height;
  };
  const Case cases[] = {
      {"list_empty_new", true, false, 304},
      {"list_empty_view", false, false, 304},
      {"list_empty_compact", true, true, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    look("classic", false);
    state_ = {};
    state_.workspace = c.workspace;
    if (c.clear_list) {
      app_->items.clear();
      app_->queues[0].items.clear();
      task_.reset();
    } else {
      // A queue that holds none of the downloads.
      app_->settings.view = settings::DownloadsView::queue_at(1);
    }
    list_rect_.bottom = c.height;
    check_list_screen(shoot(), c.name);
    EXPECT_EQ(result_.shown, 0u);
  }
}

} // namespace
} // namespace tov::main_window::test
