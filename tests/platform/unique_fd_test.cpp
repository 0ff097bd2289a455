/*
 * Checks that UniqueFd closes its descriptor once when moved, assigned over or destroyed, and not
 * at all after release.
 */
#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tov::platform {
namespace {

// F_GETFD changes nothing and fails on a closed descriptor, so it can probe one that has no owner
// left.
bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesExactlyOnceWhateverTheOwnerDoes) {
  int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    UniqueFd first(a);
    UniqueFd second(b);
    UniqueFd moved(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(moved.get(), a);
    moved = std::move(second); // closes a, takes b
    EXPECT_FALSE(is_open(a));
    EXPECT_TRUE(is_open(b));
  }
  EXPECT_FALSE(is_open(b));

  int c = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    UniqueFd kept(c);
    EXPECT_EQ(kept.release(), c);
  }
  EXPECT_TRUE(is_open(c));
  ::close(c);
}

} // namespace
} // namespace tov::platform
