// The small helpers several components share, each at the edges its callers
// meet: the ends of a range, the ends of the control blocks, addresses that
// almost are web addresses, what stands (or dangles) at a path.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_point.hpp"
#include "base/contains.hpp"
#include "base/entry_present.hpp"
#include "base/errno_text.hpp"
#include "base/saturate.hpp"
#include "base/time_left.hpp"
#include "base/web_address.hpp"
#include "support/temp_dir.hpp"

namespace tov {
namespace {

constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();

TEST(SmallHelpers, ContainsFindsOnlyWhatIsThere) {
  const std::vector<std::uint64_t> ids{7, 0, k_max};
  struct Case {
    std::span<const std::uint64_t> ids;
    std::uint64_t id;
    bool found;
  };
  const Case cases[] = {
      {ids, 7, true}, {ids, 0, true}, {ids, k_max, true}, {ids, 8, false}, {{}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(contains(c.ids, c.id), c.found);
  }
}

TEST(SmallHelpers, ByteSumsStopAtTheTop) {
  struct Case {
    std::uint64_t a, b, sum;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 2, 3},
      {k_max - 1, 1, k_max},
      {k_max, 1, k_max},
      {1, k_max, k_max},
      {k_max, k_max, k_max},
      {k_max / 2 + 1, k_max / 2 + 1, k_max},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
    EXPECT_EQ(saturated_add(c.a, c.b), c.sum);
  }
  // The screen places' int sums are still their own.
  EXPECT_EQ(saturated_add(std::numeric_limits<int>::max(), 1), std::numeric_limits<int>::max());
  EXPECT_EQ(saturated_add(std::numeric_limits<int>::min(), -1), std::numeric_limits<int>::min());
}

TEST(SmallHelpers, ControlsAreTheC0AndC1BlocksAndDelete) {
  struct Case {
    char32_t c;
    bool control;
  };
  const Case cases[] = {
      {0x00, true}, {U'\t', true}, {0x1F, true},  {U' ', false},   {U'~', false},   {0x7F, true},
      {0x80, true}, {0x9F, true},  {0xA0, false}, {0xFFFD, false}, {0x200E, false}, {0x10FFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << std::uint32_t(c.c));
    EXPECT_EQ(text::is_control(c.c), c.control);
  }
}

TEST(SmallHelpers, WebAddressesAreAbsoluteHttpOrHttps) {
  struct Case {
    std::string_view text;
    bool web;
    std::string_view host; // host_or_empty of the parsed address
  };
  const Case cases[] = {
      {"http://example.com/a", true, "example.com"},
      {"HTTPS://Example.COM:8443/", true, "example.com"},
      {"http://127.0.0.1:8080/x", true, "127.0.0.1"},
      {"https://[::1]/", true, "[::1]"},
      {"ftp://example.com/a", false, "example.com"},
      {"file:///tmp/a", false, ""},
      {"mailto:someone@example.com", false, ""},
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(url::is_web_address(c.text), c.web);
    auto parsed = url::Url::parse(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(url::host_or_empty(*parsed), c.host);
  }
  for (std::string_view text : {"", "example.com/a", "/a/b", "http:", "http://", "https://exa mple.com/"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(url::is_web_address(text));
  }
}

TEST(SmallHelpers, AnEntryIsPresentEvenAsADanglingLink) {
  test::TempDir dir;
  std::ofstream(dir / "file") << "x";
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  struct Case {
    std::string_view name;
    bool present;
  };
  const Case cases[] = {
      {"file", true}, {"folder", true}, {"dangling", true},
      {"link", true}, {"gone", false},  {"file/below", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entry_present(dir / c.name), c.present);
  }
  EXPECT_FALSE(entry_present(""));
}

TEST(SmallHelpers, ErrnoTextIsTheSystemsSentence) {
  EXPECT_EQ(errno_text(ENOENT), "No such file or directory");
  EXPECT_EQ(errno_text(EISDIR), "Is a directory");
  EXPECT_FALSE(errno_text(0).empty());
}

// A wait told to last until a deadline polls until it, not a part of a
// millisecond less: 499.8 ms left must not read as "none left".
TEST(SmallHelpers, TheTimeLeftIsRoundedUpAndEndsAtTheDeadline) {
  using namespace std::chrono;
  const steady_clock::time_point now{seconds(1000)};
  struct Case {
    steady_clock::duration to_deadline;
    int left;
  } cases[] = {
      {microseconds(200), 1},       {microseconds(999), 1},
      {milliseconds(1), 1},         {microseconds(1001), 2},
      {microseconds(499'800), 500}, {nanoseconds(0), 0},
      {milliseconds(-5), 0},        {hours(24 * 400), std::numeric_limits<int>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(duration_cast<microseconds>(c.to_deadline).count());
    EXPECT_EQ(milliseconds_left(now + c.to_deadline, now), c.left);
  }
}

} // namespace
} // namespace tov
