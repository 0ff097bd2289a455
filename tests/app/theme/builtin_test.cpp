// The ten built-in themes.

#include "app/theme/builtin.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/theme/builtin_sources.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/reader.hpp"

namespace tov::theme {
namespace {

// Checks the built-in themes at two levels. One test parses each TOML source and applies it to a
// copy of the classic theme; the others read the finished records through builtin_themes() and
// builtin_theme(). Those records sit in one shared list, so some checks compare addresses where
// equal values would not be enough.
TEST(BuiltinThemes, EverySourceReadsWithoutAWarning) {
  for (const BuiltinSource& source : builtin_sources()) {
    auto doc = themefile::parse_toml(source.toml);
    // Stops the whole test, because *doc below needs a parsed document.
    ASSERT_TRUE(doc) << source.id << ": " << doc.error();
    Theme theme = classic_theme();
    themefile::Warnings warnings;
    themefile::apply_document(*doc, theme, warnings);
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.empty()) << source.id << ": " << warnings.front();
    EXPECT_FALSE(doc->contains("inherits")) << source.id;
  }
}

TEST(BuiltinThemes, TheListInOrder) {
  struct Expected {
    const char* id;
    const char* name;
    IconTint icons;
    std::optional<std::string> icon_set;
  };
  // Row order is part of the check: the loop below pairs rows with the list by index up to
  // k_builtin_count, so a new theme needs its row at the same position.
  const Expected expected[] = {{"classic", "Classic", IconTint::color, std::nullopt},
                               {"high-contrast", "High contrast", IconTint::mono, std::nullopt},
                               {"metro", "Metro", IconTint::mono, "metro"},
                               {"adwaita", "Adwaita", IconTint::mono, "adwaita"},
                               {"breeze", "Breeze", IconTint::mono, "breeze"},
                               {"luna", "Luna", IconTint::color, "luna"},
                               {"aero", "Aero", IconTint::color, "aero"},
                               {"aqua", "Aqua", IconTint::color, "aqua"},
                               {"kestrun", "Kestrun", IconTint::mono, std::nullopt},
                               {"oressa", "Kestrun Oressa", IconTint::mono, std::nullopt}};
  const auto& list = builtin_themes();
  for (std::size_t i = 0; i < k_builtin_count; ++i) {
    EXPECT_EQ(list[i]->id, expected[i].id);
    EXPECT_EQ(list[i]->name, expected[i].name);
    EXPECT_EQ(list[i]->icons, std::uint8_t(expected[i].icons)) << expected[i].id;
    EXPECT_EQ(list[i]->icon_set, expected[i].icon_set) << expected[i].id;
  }
  EXPECT_EQ(&builtin_themes(), &list);
  // Lookup takes the exact id. The display name "Classic" and the upper-case "METRO" both give
  // null.
  EXPECT_EQ(builtin_theme("Classic"), nullptr);
  EXPECT_EQ(builtin_theme("METRO"), nullptr);
}

TEST(BuiltinThemes, ValuesFromTheirSources) {
  const Theme& hc = *builtin_theme("high-contrast");
  // Comparing the full set of sizes shows that focus_line is the one size that differs from the
  // classic theme.
  ThemeSizes sizes = classic_theme().sizes;
  sizes[Size::focus_line] = 3;
  EXPECT_EQ(hc.sizes, sizes);
  EXPECT_EQ(hc.light[Role::field_border], hc.light[Role::text]); // its contrast key
  EXPECT_GE(palette::contrast(hc.dark[Role::text_muted], hc.dark[Role::window]), 7.0F);
  const Theme& metro = *builtin_theme("metro");
  EXPECT_EQ(metro.controls[Control::caption], 1);
  EXPECT_EQ(metro.light[Role::caption], rgba(0x2672ECFF));
  // White at alpha 0x33 is stored premultiplied, so each channel becomes 255 * 51 / 255 = 51.
  EXPECT_EQ(metro.light[Role::caption_hot], palette::premultiply(rgba(0xFFFFFFFF), 0x33));
  EXPECT_EQ(metro.dark[Role::button_default_border], metro.dark[Role::accent]); // "not set" on the dark side
  const Theme& oressa = *builtin_theme("oressa");
  EXPECT_EQ(oressa.controls[Control::button], 5);
  EXPECT_EQ(oressa.controls[Control::group], 1);
  EXPECT_EQ(oressa.sizes[Size::font_small], 11.5F);
  EXPECT_EQ(oressa.dark[Role::chip_text], rgba(0x08211CFF));
  EXPECT_EQ(oressa.light[Role::chip_text], k_white);
}

TEST(BuiltinThemes, ConcurrentFirstCallsShareOneBuild) {
  // Sized before the threads start, so each thread writes its own element through a reference that
  // stays valid.
  std::vector<const std::array<const Theme*, k_builtin_count>*> seen(4);
  std::vector<std::thread> threads;
  for (auto& s : seen)
    threads.emplace_back([&s] { s = &builtin_themes(); });
  for (auto& t : threads)
    t.join();
  // The arrays hold pointers, so equality means the same Theme records, not equal copies.
  for (auto* s : seen)
    EXPECT_EQ(*s, builtin_themes());
}

} // namespace
} // namespace tov::theme
