/*
 * Checks that a library known only by its file name is opened on demand and its functions reached
 * by pointer, with zlib as the present library and an invented name as the absent one.
 */
#include "platform/lazy_library.hpp"

#include <zlib.h>

#include <gtest/gtest.h>

namespace tov::platform {
namespace {

const LazyLibrary& zlib() {
  static const LazyLibrary value("libz.so.1");
  return value;
}

TEST(LazyLibrary, CallsGoToTheLibraryOpenedOnTheFirstCall) {
  ASSERT_TRUE(zlib().available());
  const char text[] = "123456789";
  const auto* bytes = reinterpret_cast<const Bytef*>(text);
  // The check value of CRC-32, computed by the library behind the pointer.
  EXPECT_EQ(TOV_LAZY_CALL(zlib(), crc32)(0, bytes, 9), 0xCBF43926UL);
  EXPECT_EQ(TOV_LAZY_CALL(zlib(), crc32)(0, bytes, 0), 0UL);
}

TEST(LazyLibrary, AMissingLibraryIsNotAvailableAndACallEndsWithItsName) {
  static const LazyLibrary missing("libtolvane-not-here.so.7");
  EXPECT_FALSE(missing.available());
  EXPECT_FALSE(missing.available()); // asked once, remembered
  // EXPECT_DEATH runs the call in a child process, so this program survives it; the parentheses
  // are escaped because the text is a regular expression.
  EXPECT_DEATH(missing.symbol("anything"), "cannot load a library it needs \\(libtolvane-not-here.so.7\\)");
  EXPECT_DEATH(zlib().symbol("no_such_function_here"), "the library lacks no_such_function_here \\(libz.so.1\\)");
}

} // namespace
} // namespace tov::platform
