// File-type pictures: keys and names of file names, the theme's icon ids, the
// built-in pictures, the desktop's icon theme by MIME type, and the bounded
// cache the worker thread fills.

#include <gtest/gtest.h>

#include <latch>

#include "app/icons/builtin_files.hpp"
#include "app/icons/fileicons.hpp"
#include "support/icon_canvas.hpp"

namespace tov::fileicons {
namespace {

std::string key_text(const FileIconKey& key) {
  if (auto* ext = std::get_if<Extension>(&key))
    return "ext:" + ext->text;
  return std::holds_alternative<NoExtension>(key) ? "none"
         : std::holds_alternative<FolderKey>(key) ? "folder"
                                                  : "open";
}

TEST(FileIconKeys, KeysAndNamesOfFileNames) {
  struct Case {
    std::string_view name, key, icon;
  } cases[] = {
      {"Movie.MKV", "ext:mkv", "video-x-generic"},
      {"backup.tar.gz", "ext:gz", "package-x-generic"},
      {"C:\\dl\\setup.EXE", "ext:exe", "application-x-executable"},
      {".gitignore", "none", "text-x-generic"},
      {"README", "none", "text-x-generic"},
      {"notes.", "none", "text-x-generic"},
      {"C:\\old.dir\\README", "none", "text-x-generic"},
      {"/home/a.b/file", "none", "text-x-generic"},
      {"a.abcdefghijklmnopq", "none", "text-x-generic"},                // 17 bytes
      {"a.abcdefghijklmnop", "ext:abcdefghijklmnop", "text-x-generic"}, // 16 bytes kept
      {"tool.AppImage", "ext:appimage", "application-x-executable"},
      {"x.\xc3\x89Z", "ext:\xc3\x89z", "text-x-generic"},
      {"a.torrent", "ext:torrent", "text-x-generic"},
      {"a.pdf", "ext:pdf", "x-office-document"},
      {"a.Z", "ext:z", "package-x-generic"},
  };
  for (const Case& c : cases) {
    FileIconKey key = icon_key(File{std::string(c.name)});
    EXPECT_EQ(key_text(key), c.key) << c.name;
    EXPECT_EQ(icon_name(key), c.icon) << c.name;
  }
  EXPECT_EQ(icon_name(icon_key(Folder{})), "folder");
  EXPECT_EQ(icon_name(icon_key(FolderOpen{})), "folder-open");
}

TEST(FileIconKeys, ThemeIconIds) {
  struct Case {
    std::string_view name, id;
  } cases[] = {{"a.pdf", "ft-pdf"},     {"a.torrent", "ft-torrent"}, {"a.txt", "ft-text"},
               {"a.xyz", "ft-text"},    {"a.ics", "ft-generic"},     {"a.vcf", "ft-generic"},
               {"a.crt", "ft-generic"}, {"a.svg", "ft-image"},       {"a.iso", "ft-disk-image"},
               {"a.py", "ft-code"},     {"a.ots", "ft-spreadsheet"}};
  for (const Case& c : cases)
    EXPECT_EQ(theme_icon_id(icon_key(File{std::string(c.name)})), c.id) << c.name;
  EXPECT_EQ(theme_icon_id(icon_key(Folder{})), "cat-folder");
  EXPECT_EQ(theme_icon_id(icon_key(FolderOpen{})), "cat-folder-open");
}

TEST(BuiltinFileIcons, AddressesBySizeAndEveryNameHasItsPictures) {
  EXPECT_EQ(builtin_file_icon("folder", 16).address, "bytes://tov/file-icon/tango/16/folder.png");
  EXPECT_EQ(builtin_file_icon("folder", 20).address, "bytes://tov/file-icon/tango/scalable/folder.svg");
  EXPECT_EQ(builtin_file_icon("folder", 32).address, "bytes://tov/file-icon/tango/32/folder.png");
  EXPECT_EQ(builtin_file_icon("no-such-name", 16).address,
            "bytes://tov/file-icon/tango/16/application-certificate.png");
  EXPECT_TRUE(std::ranges::is_sorted(BUILTIN_FILE_ICONS));
  for (std::string_view name : BUILTIN_FILE_ICONS)
    for (std::uint32_t px : {16u, 32u, 24u}) {
      auto source = builtin_file_icon(name, px);
      ASSERT_TRUE(source.bytes) << source.address;
      EXPECT_TRUE(icons::render_source(*source.bytes, px, px)) << source.address;
    }
  // The same picture twice shares its bytes.
  EXPECT_EQ(builtin_file_icon("folder", 16).bytes, builtin_file_icon("folder", 16).bytes);
}

// The installed freedesktop theme (Adwaita over hicolor) by MIME type.
TEST(SystemFileIcons, ResolveThroughTheInstalledIconTheme) {
  struct Case {
    std::string_view name;
    std::string_view expect_in_file; // a part of the picture's file name
  } cases[] = {{"a.zip", "package-x-generic"}, {"a.mp4", "video-x-generic"},
               {"a.pdf", "x-office-document"}, {"a.iso", ""},
               {"a.qqqunknown", ""},           {"README", ""}};
  for (const Case& c : cases)
    for (std::uint32_t px : {16u, 24u, 48u}) {
      FileIconKey key = icon_key(File{std::string(c.name)});
      auto file = system_icon_file(key, px);
      ASSERT_TRUE(file) << c.name << " at " << px;
      EXPECT_TRUE(file->string().starts_with("/usr/share/icons/")) << *file;
      EXPECT_NE(file->filename().string().find(c.expect_in_file), std::string::npos) << *file;
      auto pixels = load_system_icon(key, px);
      ASSERT_TRUE(pixels) << *file;
      EXPECT_EQ((*pixels)->width, px);
      EXPECT_EQ((*pixels)->height, px);
    }
  auto folder = system_icon_file(FolderKey{}, 16);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->stem(), "folder");
}

// The cache keeps at most its number of entries and bytes, dropping the oldest
// answered ones; pending requests are never dropped.
TEST(FileIconCacheBound, StaysWithinItsBounds) {
  std::atomic<int> loads = 0;
  FileIconCache cache({.max_entries = 8, .max_bytes = 3 * 32 * 32 * 4},
                      [&](const FileIconKey&, std::uint32_t px) {
                        ++loads;
                        return std::optional<icons::Pixels>(std::make_shared<const icons::Image>(
                            icons::Image{px, px, std::vector<std::uint8_t>(std::size_t(px) * px * 4, 200)}));
                      });
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 40; ++i) {
      std::latch answered(1);
      FileIconKey key = Extension{"e" + std::to_string(i)};
      cache.lookup(key, 32, [&] { answered.count_down(); });
      answered.wait();
      EXPECT_LE(cache.entries(), 8u);
      EXPECT_LE(cache.bytes_held(), std::size_t(3 * 32 * 32 * 4));
    }
  EXPECT_EQ(loads.load(), 120); // dropped entries are asked for again
}

// The first paint shows the built-in picture; after the worker's answer and the
// repaint it asks for, the desktop's picture.
TEST(FileIconPaint, BuiltInFirstThenTheSystemPicture) {
  FileIconCache cache({}, load_system_icon);
  test::IconCanvas canvas(24, 24, theme::k_white);
  std::latch answered(1);
  canvas.repaint = [&] { answered.count_down(); };
  paint_file_icon(canvas, File{"movie.mp4"}, {0, 0, 24, 24}, cache);
  ASSERT_EQ(canvas.drawn.size(), 1u);
  EXPECT_EQ(canvas.drawn[0], "bytes://tov/file-icon/tango/scalable/video-x-generic.svg");
  answered.wait();
  paint_file_icon(canvas, File{"other.MP4"}, {0, 0, 24, 24}, cache);
  EXPECT_EQ(canvas.drawn[1], "pixels");
  // Another size of the same type meanwhile borrows the ready one.
  paint_file_icon(canvas, File{"third.mp4"}, {0, 0, 23, 23}, cache);
  EXPECT_EQ(canvas.drawn[2], "pixels");
}

// Repainting the same subject keeps no stale answer: the worker's picture
// shows from the paint after its answer, in this cache and not in another.
TEST(FileIconPaint, TheSameSubjectRepaintedShowsTheAnswerOnceItCame) {
  std::latch release(1);
  FileIconCache cache({}, [&](const FileIconKey&, std::uint32_t px) {
    release.wait();
    return std::optional<icons::Pixels>(std::make_shared<const icons::Image>(
        icons::Image{px, px, std::vector<std::uint8_t>(std::size_t(px) * px * 4, 90)}));
  });
  test::IconCanvas canvas(24, 24, theme::k_white);
  std::latch answered(1);
  canvas.repaint = [&] { answered.count_down(); };
  for (int frame = 0; frame < 3; ++frame)
    paint_file_icon(canvas, File{"notes.txt"}, {0, 0, 16, 16}, cache);
  release.count_down();
  answered.wait();
  for (int frame = 0; frame < 2; ++frame)
    paint_file_icon(canvas, File{"notes.txt"}, {0, 0, 16, 16}, cache);
  ASSERT_EQ(canvas.drawn.size(), 5u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(canvas.drawn[i], "bytes://tov/file-icon/tango/16/text-x-generic.png") << i;
  EXPECT_EQ(canvas.drawn[3], "pixels");
  EXPECT_EQ(canvas.drawn[4], "pixels");

  // Another cache that has nothing for it: the built-in picture again.
  FileIconCache empty({}, [](const FileIconKey&, std::uint32_t) { return std::optional<icons::Pixels>(); });
  test::IconCanvas other(24, 24, theme::k_white);
  paint_file_icon(other, File{"notes.txt"}, {0, 0, 16, 16}, empty);
  ASSERT_EQ(other.drawn.size(), 1u);
  EXPECT_EQ(other.drawn[0], "bytes://tov/file-icon/tango/16/text-x-generic.png");
}

TEST(FileIconPaint, SnapsAndClampsThePixelSize) {
  FileIconCache cache({}, [](const FileIconKey&, std::uint32_t) { return std::optional<icons::Pixels>(); });
  struct Case {
    float width, ppp;
    std::string_view address;
  } cases[] = {{16, 1, "16/text-x-generic.png"},
               {16, 1.5f, "scalable/text-x-generic.svg"},
               {16, 2, "32/text-x-generic.png"},
               {0, 1, "scalable/text-x-generic.svg"}};
  for (const Case& c : cases) {
    test::IconCanvas canvas(64, 64, theme::k_white, c.ppp);
    paint_file_icon(canvas, File{"a.txt"}, {0, 0, c.width, c.width}, cache);
    ASSERT_EQ(canvas.drawn.size(), 1u);
    EXPECT_EQ(canvas.drawn[0], "bytes://tov/file-icon/tango/" + std::string(c.address))
        << c.width << "@" << c.ppp;
  }
  EXPECT_TRUE(cache.state(icon_key(File{"a.txt"}), 1));
  test::IconCanvas canvas(700, 700, theme::k_white);
  paint_file_icon(canvas, File{"a.txt"}, {0, 0, 600, 600}, cache);
  EXPECT_TRUE(cache.state(icon_key(File{"a.txt"}), 512));
}

TEST(FileIconPaint, MirroredPlacementInARightToLeftRegion) {
  FileIconCache cache({}, [](const FileIconKey&, std::uint32_t) { return std::optional<icons::Pixels>(); });
  test::IconCanvas canvas(800, 32, theme::k_white);
  canvas.axis = 800.0f;
  themeicons::paint_icon_mirrored(canvas, File{"a.txt"}, 10, 0, 16);
  // 774 ... 790: the picture lands there, nothing at 10.
  EXPECT_NE(canvas.at(782, 8), theme::k_white);
  EXPECT_EQ(canvas.at(17, 8), theme::k_white);
}

} // namespace
} // namespace tov::fileicons
