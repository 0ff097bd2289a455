// Item icons and the built-in menu images: the table of images by name, the
// square an icon covers (mirrored in right-to-left regions), and pictures of
// every kind of icon drawn in a real native window (Xvfb, Mesa's software
// renderer), compared with the references beside this test and kept as test
// output.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/icons/fileicons.hpp"
#include "app/icons/png.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/menu_icon.hpp"
#include "gl_screens.hpp"
#include "support/env_guard.hpp"

namespace tov::winui {
namespace {

using chrome::menu_icon_uri;
using chrome::MENU_IMAGES;

TEST(MenuImages, EveryNameIsABuiltInSixteenPointPicture) {
  std::set<std::vector<std::uint8_t>> pictures;
  for (std::string_view name : MENU_IMAGES) {
    SCOPED_TRACE(std::string(name));
    const themeicons::ImageSource* image = menu_icon_uri(name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->address, "bytes://../assets/icons/silk/" + std::string(name) + ".png");
    ASSERT_TRUE(image->bytes);
    auto size = icons::png_size(*image->bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, std::pair(16u, 16u));
    EXPECT_TRUE(icons::decode_png(*image->bytes));
    pictures.insert(*image->bytes);
    // Borrowed from one table: asking again hands out the same entry.
    EXPECT_EQ(menu_icon_uri(name), image);
  }
  // "tick" and "folder" (and every other pair) are pictures of their own.
  EXPECT_EQ(pictures.size(), MENU_IMAGES.size());
  EXPECT_NE(menu_icon_uri("tick")->address, menu_icon_uri("folder")->address);
}

TEST(MenuImages, OnlyExactNamesAreFound) {
  for (const char* name :
       {"Tick", "FOLDER", "Arrow_Down", "tick.png", " tick", "tick ", "folder-go", "", "silk"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(menu_icon_uri(name), nullptr);
  }
}

TEST(ItemIcons, SquareAtItsSizeMirroredInRightToLeftRegions) {
  struct Case {
    const char* name;
    ItemIcon icon;
    bool rtl;
    Rect covers;
  };
  const Case cases[] = {
      {"file type", FileType{"pdf"}, false, {10, 4, 26, 20}},
      {"large file type", FileTypeLarge{"pdf"}, false, {10, 4, 42, 36}},
      {"menu image", MenuImage{"tick"}, false, {10, 4, 26, 20}},
      {"themed", Themed{"tb-options", "folder"}, false, {10, 4, 26, 20}},
      {"mirrored round 600", MenuImage{"tick"}, true, {574, 4, 590, 20}},
      {"large mirrored round 600", FileTypeLarge{""}, true, {558, 4, 590, 36}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mirror = push_mirror(c.rtl, 0, 600);
    EXPECT_EQ(icon_rect(c.icon, 10, 4), c.covers);
  }
  // A left-to-right region inside a mirrored one is not mirrored.
  auto outer = push_mirror(true, 0, 600);
  auto inner = push_mirror(false, 0, 600);
  EXPECT_EQ(icon_rect(FileType{}, 10, 4), (Rect{10, 4, 26, 20}));
}

class IconScreens : public test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "icons", .width = 600, .height = 92, .position = std::pair{0, 0}, .app_id = ""};
  }
  // The built-in file pictures, not the desktop's icon theme; for these
  // tests only, as the tests after them in this process want the desktop's.
  tov::test::EnvGuard builtin_icons_{"TOV_SYSTEM_ICONS", "0"};
  // The process's own cache keeps the desktop's pictures that tests before
  // these asked for; a cache of their own asks the loader afresh, under the
  // switch above.
  fileicons::FileIconCache file_icons_{{}, fileicons::load_system_icon};

  text::RgbaImage shoot(bool rtl, const std::function<void(ImDrawList&)>& draw) {
    text::RgbaImage image;
    for (int i = 0; i < 3; ++i) {
      viewport_->frame(*window_, [&](viewport::NativeWindow&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        const tov::test::WindowFill fill;
        ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
        auto mirror = push_mirror(rtl, 0, 600);
        draw(*ImGui::GetWindowDrawList());
        ImGui::End();
      });
      if (i == 2)
        image = viewport_->read_pixels(*window_);
      viewport_->present(*window_);
    }
    return image;
  }
};

// The pixels of a square of the picture, row by row.
std::vector<theme::Color> block(const text::RgbaImage& image, int x, int y, int size = 16) {
  std::vector<theme::Color> out;
  for (int row = y; row < y + size; ++row)
    for (int column = x; column < x + size; ++column)
      out.push_back(image.at(column, row));
  return out;
}

// The columns in [from, to) of rows [y, y + 16) that differ from the
// window's background (near its bottom-right corner, where nothing is
// drawn): [first, last + 1), or [to, from) when none does.
std::pair<int, int> painted_columns(const text::RgbaImage& image, int from, int to, int y) {
  const theme::Color background = image.at(image.width - 8, image.height - 8);
  int first = to, last = from - 1;
  for (int x = from; x < to; ++x)
    for (int row = y; row < y + 16; ++row)
      if (image.at(x, row) != background) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return {first, last + 1};
}

// Every kind of icon in one picture per look: the fifteen menu images in
// table order; file types (none, an unknown one, pdf, zip, torrent, and two
// large ones); an unknown menu image (nothing); a theme icon the set has and
// one it lacks (its fallback stands in).
TEST_F(IconScreens, EveryKindInEachLook) {
  struct Case {
    const char* name;
    const char* theme;
    bool dark;
    bool rtl;
  };
  const Case cases[] = {
      {"icons_classic", "classic", false, false},
      {"icons_rtl", "classic", false, true},
      {"icons_metro", "metro", false, false},
      {"icons_metro_dark", "metro", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    theme::install_theme(*theme::builtin_theme(c.theme));
    theme::set_dark_mode(c.dark);
    theme::apply_to_toolkit(*window_->context());
    auto image = shoot(c.rtl, [&](ImDrawList& painter) {
      const auto draw = [&](const ItemIcon& item, float x, float y) {
        icon(painter, item, x, y, file_icons_);
      };
      for (std::size_t i = 0; i < MENU_IMAGES.size(); ++i)
        draw(MenuImage{std::string(MENU_IMAGES[i])}, 10 + 20 * float(i), 10);
      draw(FileType{""}, 10, 40);
      draw(FileType{"qqq"}, 30, 40);
      draw(FileType{"pdf"}, 50, 40);
      draw(FileType{"zip"}, 70, 40);
      draw(FileType{"torrent"}, 90, 40);
      draw(FileTypeLarge{"mp4"}, 120, 40);
      draw(FileTypeLarge{""}, 160, 40);
      draw(MenuImage{"Tick"}, 210, 40);
      draw(Themed{"tb-options", "folder"}, 240, 40);
      draw(Themed{"no-such-icon", "folder_go"}, 260, 40);
    });
    check(image, c.name);

    // Read back in the picture's own columns: mirrored, x becomes 600 - x - 16.
    const auto at = [&](int x) { return c.rtl ? 600 - x - 16 : x; };
    // No extension at all shows the generic file picture, as an unknown one does.
    EXPECT_EQ(block(image, at(10), 40), block(image, at(30), 40));
    EXPECT_NE(block(image, at(10), 40), block(image, at(50), 40));
    // A theme icon the set lacks is its fallback image; one it has is not.
    EXPECT_EQ(block(image, at(260), 40), block(image, at(10 + 20 * 7), 10)); // folder_go
    const bool has_set = std::string_view(c.theme) == "metro";
    EXPECT_EQ(block(image, at(240), 40) == block(image, at(30), 10), !has_set); // folder
    // An unknown menu image paints nothing.
    EXPECT_EQ(painted_columns(image, at(210), at(210) + 16, 40).first, at(210) + 16);
    if (c.rtl) {
      // The first image, at logical x = 10 round the axis 600, covers 574 .. 590
      // (the next one ends at 570; the window's own border is at 599).
      const auto [first, end] = painted_columns(image, 571, 596, 10);
      EXPECT_GE(first, 574);
      EXPECT_LE(end, 590);
      EXPECT_LT(first, end);
    }
  }
}

// The windows' textures stay bounded however many pictures pass through, a
// picture that went is made again when asked for, and one that cannot be
// read gives no texture (and is not read again).
TEST_F(IconScreens, TexturesStayBoundedAndComeBack) {
  auto picture = [](std::uint8_t shade) { return icons::Image{2, 2, std::vector<std::uint8_t>(16, shade)}; };
  const themeicons::ImageSource broken{"bytes://tests/broken.png",
                                       std::make_shared<const std::vector<std::uint8_t>>(8, 0x89)};
  std::optional<ImTextureID> first, again, unreadable;
  viewport_->frame(*window_, [&](viewport::NativeWindow&) {
    viewport::ImageTextures& images = viewport_->images();
    first = images.texture(picture(0));
    for (int shade = 1; shade < 300; ++shade)
      ASSERT_TRUE(images.texture(picture(std::uint8_t(shade))));
    EXPECT_EQ(images.held(), viewport::ImageTextures::k_max_textures);
    again = images.texture(picture(0));
    unreadable = images.texture(broken, 16, 16);
    EXPECT_FALSE(images.texture(broken, 16, 16));
  });
  viewport_->present(*window_);
  ASSERT_TRUE(first);
  EXPECT_TRUE(again);
  EXPECT_FALSE(unreadable);
  EXPECT_EQ(viewport_->images().held(), viewport::ImageTextures::k_max_textures);
}

} // namespace
} // namespace tov::winui
