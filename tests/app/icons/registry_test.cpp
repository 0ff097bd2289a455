// The built-in icon sets, the rule that turns a named file into an entry, and
// the whitening of symbolic PNG pictures.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/icons/iconset.hpp"
#include "app/icons/ids.hpp"
#include "app/icons/png.hpp"
#include "app/icons/raster.hpp"
#include "app/icons/registry.hpp"

namespace tov::themeicons {
namespace {

// Checks the icon sets that come with the program and the rule by which a file name and its bytes
// become an entry. Sets are looked up by name in one cache shared by all tests; this lookup locks
// it only while copying the shared pointer, so the set stays usable afterwards, and gives null
// when the lock or the set is not there. The rule tests mostly build private sets from short texts
// or tiny PNG files, so the winning file can be told from its contents. The last test replaces a
// built-in set in the shared cache and has to put it back.
std::shared_ptr<const IconSet> builtin(const std::string& name) {
  auto guard = icon_cache_lock();
  EXPECT_TRUE(guard);
  return guard ? guard->find(name) : nullptr;
}

Bytes bytes_of(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The picture is one row high and as wide as the number of pixels given.
Bytes png_of(std::vector<std::array<std::uint8_t, 4>> pixels) {
  icons::Image image{std::uint32_t(pixels.size()), 1, {}};
  for (auto& p : pixels)
    image.rgba.insert(image.rgba.end(), p.begin(), p.end());
  auto encoded = icons::encode_png(image);
  return std::make_shared<const std::vector<std::uint8_t>>(*encoded);
}

TEST(IconRegistry, HoldsTheSixBuiltInSetsWithTheirEntryCounts) {
  const std::map<std::string, std::size_t> expected = {{"metro", 106}, {"adwaita", 112}, {"breeze", 106},
                                                       {"luna", 196},  {"aero", 196},    {"aqua", 196}};
  // The guard is kept for the whole test because sets() is read in place, without copying pointers
  // out.
  auto guard = icon_cache_lock();
  ASSERT_TRUE(guard);
  for (auto& [name, count] : expected) {
    ASSERT_TRUE(guard->sets().contains(name)) << name;
    EXPECT_EQ(guard->sets().at(name)->entries.size(), count) << name;
  }
}

// Every entry of every built-in set draws at its own size: a picture with
// something on it, not a blank or a failure.
TEST(IconRegistry, EveryBuiltInEntryRendersAtItsSize) {
  for (std::string name : {"metro", "adwaita", "breeze", "luna", "aero", "aqua"}) {
    auto set = builtin(name);
    ASSERT_TRUE(set);
    for (auto& [key, entry] : set->entries) {
      auto image = icons::render_source(*entry.bytes, key.size, key.size);
      ASSERT_TRUE(image) << name << " " << key.id << " " << key.size << ": " << icons::message(image.error());
      // A PNG has to be stored at its entry's width, since drawing would scale a wrong one and
      // hide the mistake.
      if (entry.format == IconFormat::Png) {
        auto size = icons::png_size(*entry.bytes);
        EXPECT_EQ(size->first, key.size) << name << " " << key.id;
      }
      std::size_t covered = 0;
      // Starts at 3 and steps by 4 to visit just the alpha bytes, counting pixels that are more
      // than half opaque. The least allowed is half the side length: 8 pixels at size 16 and 24 at
      // size 48.
      for (std::size_t i = 3; i < image->rgba.size(); i += 4)
        covered += image->rgba[i] > 128;
      EXPECT_GE(covered, key.size / 2) << name << " " << key.id << " " << key.size << " is nearly empty";
    }
  }
}

TEST(IconRegistry, BuiltInSetsFollowTheirLayout) {
  auto metro = builtin("metro");
  EXPECT_FALSE(metro->find("ft-disk-image", 24));
  EXPECT_FALSE(metro->find("tb-start-queue", 24));
  for (auto& [key, entry] : metro->entries) {
    EXPECT_TRUE(entry.mono) << key.id;
    // The set stops at 24 pixels; ui-to-tray is the one id allowed beyond that.
    EXPECT_TRUE(key.size <= 24 || key.id == "ui-to-tray") << key.id << " " << key.size;
  }
  auto adwaita = builtin("adwaita");
  // Format belongs to an entry, not to an id or a set: the same id is a PNG at 16 and an SVG at
  // 24, in full colour both times.
  EXPECT_EQ(adwaita->find("cat-all", 16)->format, IconFormat::Png);
  EXPECT_FALSE(adwaita->find("cat-all", 16)->mono);
  EXPECT_EQ(adwaita->find("cat-all", 24)->format, IconFormat::Svg);
  EXPECT_FALSE(adwaita->find("cat-all", 24)->mono);
  for (std::uint32_t size : {16u, 24u}) {
    EXPECT_EQ(adwaita->find("tb-stop", size)->format, IconFormat::Svg);
    EXPECT_TRUE(adwaita->find("tb-stop", size)->mono);
  }
  for (std::string name : {"luna", "aero", "aqua"}) {
    auto set = builtin(name);
    // These three sets carry no window buttons at any size, so a lookup must come back empty
    // rather than with some other picture.
    for (std::string id : {"ui-minimize", "ui-maximize", "ui-restore", "ui-close"})
      for (std::uint32_t size : {16u, 24u, 32u, 48u})
        EXPECT_FALSE(set->find(id, size)) << name << " " << id;
    EXPECT_FALSE(set->find("ui-to-tray", 48)->mono);
    // Every other id at all four sizes.
    for (const IconId& row : ICON_IDS)
      if (!row.id.starts_with("ui-") || row.id == "ui-to-tray") {
        for (std::uint32_t size : {16u, 24u, 32u, 48u})
          EXPECT_TRUE(set->find(row.id, size)) << name << " " << row.id << " " << size;
      }
  }
}

TEST(IconSetRule, AcceptsOrSkipsFilesByName) {
  struct Case {
    std::string_view name;
    bool added;
  } cases[] = {
      {"tb-stop.SVG", true},
      {"TB-STOP.svg", false},
      {"tb-stop-Symbolic.svg", false},
      {"tb-stop.svg.png", false},
      {"tb-stop-symbolic-symbolic.svg", false},
      {"-symbolic.svg", false},
      {"tb-stop.jpeg", false},
      {"tb-stop.", false},
      {"tb-stop", false},
      {"tb-stop-symbolic.svg", true},
  };
  // Case is ignored in the extension but counts in the id and in the symbolic suffix. Just one
  // suffix is taken off, so a doubled one leaves tb-stop-symbolic, which is no id. A fresh set for
  // each name keeps an earlier entry from hiding a skipped file.
  for (const Case& c : cases) {
    IconSet set;
    add_icon_file(set, c.name, 16, bytes_of("<svg/>"), false);
    EXPECT_EQ(set.entries.size(), c.added ? 1u : 0u) << c.name;
  }
}

TEST(IconSetRule, SymbolicPictureWinsWhateverTheOrder) {
  for (bool symbolic_first : {false, true}) {
    std::vector<IconFile> files = {{"tb-stop.svg", 16, bytes_of("plain")},
                                   {"tb-stop-symbolic.svg", 16, bytes_of("sym")}};
    if (symbolic_first)
      std::swap(files[0], files[1]);
    // Without the set-wide flag one file is mono and the other is not, so the symbolic one wins in
    // either order.
    IconSet set = build_icon_set(files, false);
    EXPECT_EQ(std::string(set.find("tb-stop", 16)->bytes->begin(), set.find("tb-stop", 16)->bytes->end()),
              "sym");
    EXPECT_TRUE(set.find("tb-stop", 16)->mono);
    // With the set-wide flag both are mono: the later one stays.
    IconSet mono = build_icon_set(files, true);
    // Two mono SVG files rank the same, so the one added last replaces the other. With the
    // symbolic file first, the plain one is what remains.
    std::string later = symbolic_first ? "plain" : "sym";
    EXPECT_EQ(std::string(mono.find("tb-stop", 16)->bytes->begin(), mono.find("tb-stop", 16)->bytes->end()),
              later);
  }
  // A full-colour PNG never replaces a whitened symbolic one.
  for (bool symbolic_first : {false, true}) {
    std::vector<IconFile> files = {{"ui-to-tray.png", 16, png_of({{10, 10, 10, 255}})},
                                   {"ui-to-tray-symbolic.png", 16, png_of({{10, 10, 10, 255}})}};
    if (symbolic_first)
      std::swap(files[0], files[1]);
    // The flag is on, yet the plain PNG still does not count as mono. Both files start with the
    // same dark pixel, so reading 255 back proves that the whitened file was kept and not the
    // plain one.
    IconSet set = build_icon_set(files, true);
    const IconEntry* entry = set.find("ui-to-tray", 16);
    EXPECT_TRUE(entry->mono);
    EXPECT_EQ(icons::decode_png(*entry->bytes)->rgba, (std::vector<std::uint8_t>{255, 255, 255, 255}));
  }
}

TEST(IconSetRule, WhitensNeutralPixelsOnly) {
  struct Case {
    std::array<std::uint8_t, 4> in, out;
  } cases[] = {
      {{30, 30, 30, 255}, {255, 255, 255, 255}},
      {{100, 110, 124, 80}, {255, 255, 255, 80}},
      {{100, 110, 125, 80}, {100, 110, 125, 80}},
      {{0, 0, 0, 0}, {255, 255, 255, 0}},
  };
  // A pixel is neutral when its highest and lowest channels are at most 24 apart: 124 - 100 = 24
  // is whitened, 125 - 100 = 25 is left alone. Alpha stays as it was in both cases, which keeps
  // the shape and its soft edges, and a fully transparent pixel turns white but remains invisible.
  for (const Case& c : cases) {
    auto out = whiten_symbolic_png(*png_of({c.in}));
    auto image = icons::decode_png(*out);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::vector<std::uint8_t>(image->rgba.begin(), image->rgba.end()),
              std::vector<std::uint8_t>(c.out.begin(), c.out.end()))
        << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << "," << int(c.in[3]);
  }
  // Bytes that are no PNG file come back as they were, and the entry is mono.
  IconSet set;
  add_icon_file(set, "ui-to-tray-symbolic.png", 16, bytes_of("not a png"), false);
  EXPECT_EQ(std::string(set.find("ui-to-tray", 16)->bytes->begin(), set.find("ui-to-tray", 16)->bytes->end()),
            "not a png");
  EXPECT_TRUE(set.find("ui-to-tray", 16)->mono);
}

TEST(IconRegistry, AStoredSetReplacesOneOfTheSameNameButNotForHolders) {
  // Taken before the replacement, this pointer shares ownership of the built-in set and is also
  // what restores it at the end.
  auto held = builtin("luna");
  {
    // The block ends the lock before builtin is called below, which takes the same lock itself.
    auto guard = icon_cache_lock();
    IconSet replacement;
    add_icon_file(replacement, "tb-stop.svg", 16, bytes_of("<svg/>"), false);
    guard->store("luna", std::make_shared<const IconSet>(std::move(replacement)));
  }
  EXPECT_EQ(builtin("luna")->entries.size(), 1u);
  EXPECT_EQ(held->entries.size(), 196u);
  // The checks above are expectations, which do not stop the test, so the set is put back even
  // when one fails. Without this, a later test would find one entry in luna instead of 196.
  auto guard = icon_cache_lock();
  guard->store("luna", held); // put the built-in set back for the other tests
}

} // namespace
} // namespace tov::themeicons
