#include "base/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace tov {
namespace {

enum class DemoKind { gone, too_large };
std::string_view sentence(DemoKind kind) {
  return kind == DemoKind::gone ? "the program is gone" : "the request is too large";
}
using DemoError = ComponentError<DemoKind>;

Result<int> parse_positive(int value) {
  if (value < 0)
    return std::unexpected(Error("negative"));
  return value;
}

std::expected<int, DemoError> doubled(int value) {
  int v =
      TRY(map_error(parse_positive(value), [](const Error& e) { return DemoError(DemoKind::too_large, e); }));
  return v * 2;
}

TEST(Error, MessagesCarryTheCallAndTheSystemText) {
  EXPECT_EQ(Error::from_errno(ENOENT, "open").message(), "open: No such file or directory");
  EXPECT_EQ(Error("plain words").message(), "plain words");
  EXPECT_EQ(DemoError(DemoKind::gone).message(), "the program is gone");
  EXPECT_EQ(DemoError(DemoKind::gone, "reset").message(), "the program is gone: reset");
}

TEST(Error, TryPassesValuesAndConvertsErrors) {
  EXPECT_EQ(doubled(4), 8);
  auto failed = doubled(-1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), DemoKind::too_large);
  EXPECT_EQ(failed.error().message(), "the request is too large: negative");
}

TEST(Error, ExitCodePrintsTheSentence) {
  testing::internal::CaptureStderr();
  int code = exit_code(std::expected<int, DemoError>(std::unexpected(DemoError(DemoKind::gone))));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: the program is gone\n");
  EXPECT_EQ(exit_code(std::expected<int, DemoError>(3)), 3);
}

} // namespace
} // namespace tov
