// The version the programs name: the source revision the build was made
// from is recorded (a commit of this checkout), not left unknown.
#include "base/version.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/command_output.hpp"

namespace {

TEST(Version, TheBuildRecordsTheCommitItWasMadeFrom) {
  const std::string source = std::string(TOV_TESTS_DIR) + "/..";
  if (tov::test::output_of("git -C '" + source + "' rev-parse --is-inside-work-tree 2>/dev/null") != "true\n")
    GTEST_SKIP() << "the sources are not a git checkout";
  const std::string commit(tov::version::k_commit);
  ASSERT_EQ(commit.size(), 12u) << commit;
  EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << commit;
  // A commit of this checkout (the build may be older than its last one).
  EXPECT_EQ(tov::test::output_of("git -C '" + source + "' cat-file -t " + commit + " 2>/dev/null"),
            "commit\n");
}

} // namespace
