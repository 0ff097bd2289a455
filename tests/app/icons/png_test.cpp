// PNG decoding refuses oversized pictures by their header, before decoding;
// the program's icon, decoded once from its built-in PNG and shared by
// every window, is large enough for the window managers' switchers.

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include <zlib.h>

#include "app/icons/png.hpp"
#include "app/icons/raster.hpp"
#include "app/icons/window_icon.hpp"

namespace tov::icons {
namespace {

// Builds PNG files chunk by chunk so that a header can declare any size, then checks that
// decoding, scaling, the raster cache and the shared program icon keep their limits. The number
// writer here puts the highest byte first, as PNG requires, so 256 becomes 0, 0, 1, 0; chunk uses
// it for lengths and checksums, and declared_png joins the chunks into a file. Failures are
// expected as error values that tell a foreign file, a damaged one and an oversized one apart.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8)
    out.push_back(std::uint8_t(v >> s));
}

// The length counts the data alone while the checksum covers type and data, so both are joined in
// body first. The type must have four characters. An empty IEND chunk comes to 12 bytes: 4 of
// length, 4 of type and 4 of checksum.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put32(out, std::uint32_t(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A valid header declaring width × height RGBA pixels, and a few bytes of
// compressed zeros: a file of some hundred bytes.
std::vector<std::uint8_t> declared_png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  // Eight bits per channel and colour type 6, which is RGBA, then the standard compression and
  // filter methods and no interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  // The pixel data is 4096 zeros whatever size the header declares, which keeps the file tiny even
  // for a picture of 100000 by 100000.
  std::vector<std::uint8_t> zeros(4096, 0), packed(compressBound(4096));
  uLongf size = packed.size();
  // size goes in as the room available and comes back as the bytes written, so the buffer is
  // trimmed to it afterwards.
  compress(packed.data(), &size, zeros.data(), zeros.size());
  packed.resize(size);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  return out;
}

TEST(PngDecode, HostileHeaderIsRefusedBeforeDecoding) {
  struct Case {
    // Both sides too long, each side alone, and one pixel past the limit: a check on the area only
    // would let the thin pictures through.
    std::uint32_t width, height;
  } cases[] = {{100000, 100000}, {100000, 1}, {1, 100000}, {k_max_image_side + 1, 16}};
  for (const Case& c : cases) {
    auto bytes = declared_png(c.width, c.height);
    ASSERT_LT(bytes.size(), 1000u);
    auto image = decode_png(bytes);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), IconError::too_large) << c.width << "x" << c.height;
    // The loaders refuse it the same way.
    auto rendered = render_source(bytes, 16, 16);
    ASSERT_FALSE(rendered);
    EXPECT_EQ(rendered.error(), IconError::too_large);
  }
}

TEST(PngDecode, DamagedAndForeignBytesAreErrors) {
  EXPECT_EQ(decode_png(std::vector<std::uint8_t>{1, 2, 3}).error(), IconError::not_png);
  auto bytes = declared_png(4, 4);
  // The signature takes 8 bytes and the IHDR chunk 25, so 40 bytes keep both whole and break off
  // in the next chunk. That is why the error is corrupt_png and not not_png.
  bytes.resize(40); // cut inside the data
  EXPECT_EQ(decode_png(bytes).error(), IconError::corrupt_png);
  EXPECT_EQ(decode_png(declared_png(0, 4)).error(), IconError::corrupt_png);
}

TEST(PngDecode, RoundTripAndScaling) {
  // The second pixel is half transparent with full blue; getting 255 and 128 back shows that
  // colours are not multiplied by alpha on the way.
  Image image{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  auto bytes = encode_png(image);
  ASSERT_TRUE(bytes);
  auto back = decode_png(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rgba, image.rgba);
  auto scaled = render_png(*bytes, 4, 2);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width, 4u);
  EXPECT_GT(scaled->rgba[0], scaled->rgba[2]); // red on the left, blue on the right
  EXPECT_GT(scaled->rgba[3 * 4 + 2], scaled->rgba[3 * 4 + 0]);
}

TEST(SvgRender, BrokenDocumentIsAClearError) {
  std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><path";
  auto image =
      render_svg(std::span(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size()), 16, 16);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), IconError::bad_svg);
  EXPECT_FALSE(message(image.error()).empty());
}

TEST(RasterCacheBound, KeepsWithinItsBytes) {
  // Room for exactly five pictures of 16 by 16 at four bytes a pixel, 5120 bytes. Fifty addresses
  // are then asked for, and the bound must hold after each one, not just at the end.
  RasterCache cache(5 * 16 * 16 * 4);
  std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" "
                    "height=\"16\"/></svg>";
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(doc.begin(), doc.end());
  for (int i = 0; i < 50; ++i) {
    auto pixels = cache.get({"bytes://tov/test/" + std::to_string(i), bytes}, 16, 16);
    ASSERT_TRUE(pixels);
    EXPECT_LE(cache.bytes_held(), std::size_t(5 * 16 * 16 * 4));
  }
  EXPECT_LT(cache.entries(), 6u);
  // A hit returns the same pixels without drawing again.
  auto a = cache.get({"bytes://tov/test/49", bytes}, 16, 16);
  auto b = cache.get({"bytes://tov/test/49", bytes}, 16, 16);
  EXPECT_EQ(*a, *b);
}

} // namespace
} // namespace tov::icons

namespace tov::app {
namespace {

// Pixels lie row by row, four bytes each with alpha last: in a picture 256 wide, x 128 and y 60
// give (60 * 256 + 128) * 4 + 3 = 61955.
std::uint8_t icon_alpha_at(const icons::Image& image, std::uint32_t x, std::uint32_t y) {
  return image.rgba[(std::size_t(y) * image.width + x) * 4 + 3];
}

TEST(WindowIcon, IsOneSharedPictureOfTwoHundredFiftySixPixelsWithAlpha) {
  // Several threads asking first all get the one picture.
  std::array<std::shared_ptr<const icons::Image>, 4> seen;
  {
    // The threads join when this vector leaves the block, so every slot is filled before it is
    // read. Each thread writes only its own slot and needs no lock.
    std::vector<std::jthread> askers;
    for (auto& slot : seen)
      askers.emplace_back([&slot] { slot = window_icon(); });
  }
  for (const auto& icon : seen)
    EXPECT_EQ(icon.get(), seen.front().get());
  const icons::Image& icon = *seen.front();
  ASSERT_EQ(icon.width, 256U);
  ASSERT_EQ(icon.height, 256U);
  ASSERT_EQ(icon.rgba.size(), std::size_t(256) * 256 * 4);
  EXPECT_EQ(icon_alpha_at(icon, 0, 0), 0) << "a rounded corner is clear";
  EXPECT_EQ(icon_alpha_at(icon, 255, 255), 0);
  EXPECT_EQ(icon_alpha_at(icon, 128, 60), 255) << "the face is opaque";
}

TEST(WindowIcon, TheSmallPictureIsTheSameArtworkAtFortyEightPixels) {
  const auto small = small_program_icon();
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 48U);
  EXPECT_EQ(small->height, 48U);
  EXPECT_EQ(small.get(), small_program_icon().get());
  EXPECT_NE(small.get(), window_icon().get());
}

} // namespace
} // namespace tov::app
