// The instance lock tells a folder another instance holds from one that
// cannot be used at all, on a real read-only file system.
#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "ipc/datadir.hpp"
#include "support/small_fs.hpp"

namespace tov::ipc {
namespace {

namespace fs = std::filesystem;

TEST(InstanceLockRefusal, HeldIsToldApartFromAFolderThatCannotBeWritten) {
  std::string why;
  auto disk = tov::test::SmallFs::mount(1 << 20, why);
  if (!disk)
    GTEST_SKIP() << why;
  const fs::path data = *disk / "data";

  // Also leaves the lock file in place, which the first row of the read-only cases relies on.
  auto first = take_instance_lock(data);
  ASSERT_TRUE(first);
  auto second = take_instance_lock(data);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().held);
  // Assigning an error destroys the lock held in first, so the refusals below cannot come from a
  // holder.
  first = std::unexpected(LockRefused{});

  ASSERT_TRUE(disk->read_only(true));
  struct Case {
    const char* name;
    fs::path folder;
  };
  // The first folder needs only its lock file opened, the second must be created; both have to end
  // in the same EROFS.
  const Case cases[] = {
      {"a folder whose lock file is there", data},
      {"a folder to be made", *disk / "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = take_instance_lock(c.folder);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().held);
    EXPECT_EQ(refused.error().cause.code(), EROFS) << refused.error().cause.message();
    // The optional form drops the reason and is simply empty.
    EXPECT_FALSE(acquire_instance_lock(c.folder));
  }
  EXPECT_TRUE(disk->read_only(false));
  // The same folder can be locked once writing is possible again, so the failed attempts left
  // nothing held.
  EXPECT_TRUE(take_instance_lock(data));
}

TEST(InstanceLockRefusal, NoFolderIsNotAnotherInstance) {
  // With no folder there is nothing to hold, so a caller must not report a running instance.
  auto refused = take_instance_lock(std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().held);
}

} // namespace
} // namespace tov::ipc
