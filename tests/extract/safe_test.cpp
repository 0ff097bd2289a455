// The member writers: names to paths, numbered names, the limits, and the
// links that only someone outside the run can plant.

// Cases are tables of aggregates that leave later fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cerrno>

#include <gtest/gtest.h>

#include "archive_maker.hpp"
#include "extract/extract.hpp"
#include "extract/safe.hpp"

namespace tov::extract {
namespace {

namespace fs = std::filesystem;

// Tests the functions that place single members, feeding them from memory so that sizes, names and
// timing are under the test's control. The fixture opens a context on a root folder and sets its
// limits; the writers add to that context's written total and skipped list, so calls within one
// test build on each other. Name handling is checked alone through a table, and the last test runs
// a whole extraction with a replaced write call.
class StringStream : public MemberStream {
public:
  explicit StringStream(std::string data) : data_(std::move(data)) {}
  // Hands out at most one buffer at a time, and 0 once the data is used up. at_ never passes the
  // end, so the subtraction cannot wrap.
  std::expected<std::size_t, ReadFault> read(std::span<char> buffer) override {
    auto n = std::min(buffer.size(), data_.size() - at_);
    std::copy_n(data_.data() + at_, n, buffer.data());
    at_ += n;
    // Runs after each read that gave bytes, not just the first, so a hook must bear being
    // repeated. The empty read at the end does not trigger it.
    if (after_first && n > 0)
      after_first();
    return n;
  }
  std::function<void()> after_first;

private:
  std::string data_;
  std::size_t at_ = 0;
};

TEST(MemberPath, NamesBecomePlainComponentsOrAReason) {
  struct {
    const char* name;
    // Holds the expected path or the expected reason, depending on which alternative member_path
    // returns. Backslashes separate components like slashes, empty and "." components vanish, and
    // the reserved Windows name CON gets an underscore.
    const char* path_or_reason;
  } cases[] = {
      {"../x", "goes outside the folder"},
      {"a/../../x", "goes outside the folder"},
      {"C:\\x", "drive or stream name"},
      {"C:x", "drive or stream name"},
      {"file.txt:stream", "drive or stream name"},
      {"/etc/x", "absolute path"},
      {"\\x", "absolute path"},
      {"a//b/./c", "a/b/c"},
      {"a\\b", "a/b"},
      {"a/CON/b.txt", "a/_CON/b.txt"},
      {".", "empty name"},
      {"./", "empty name"},
      {"", "empty name"},
  };
  for (const auto& c : cases) {
    auto got = safe::member_path(c.name, 64);
    if (const auto* path = std::get_if<fs::path>(&got))
      EXPECT_EQ(path->string(), c.path_or_reason) << c.name;
    else
      EXPECT_EQ(std::get<std::string_view>(got), c.path_or_reason) << c.name;
  }
  std::string deep;
  for (int i = 0; i < 64; ++i)
    deep += "d/";
  // Exactly 64 components: the trailing slash adds none, so the name is at the limit and passes.
  EXPECT_TRUE(std::holds_alternative<fs::path>(safe::member_path(deep + "", 64)));
  // The last component counts as well: f is the 65th.
  EXPECT_EQ(std::get<std::string_view>(safe::member_path(deep + "f", 64)), "folders too deep");
}

class Writer : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(dir_ / "root");
    fs::create_directories(dir_ / "outside");
    context_ = std::move(*ExtractContext::open(dir_ / "root"));
    // Limits and the stop flag are filled in after opening. They are roomy, so only tests that
    // lower one can run into it.
    context_.size_limit = 64 << 20;
    context_.entry_limit = 100;
    context_.depth_limit = 64;
    context_.cancel = std::make_shared<std::atomic<bool>>(false);
  }
  // Leaving declared out stands for a member whose size the archive does not state.
  ExtractResult<void> file(std::string_view name, std::string data,
                           std::optional<std::uint64_t> declared = {}) {
    StringStream stream(std::move(data));
    return safe::write_file(context_, name, declared, stream);
  }
  tov::test::TempDir dir_;
  ExtractContext context_;
};

TEST_F(Writer, TakenNamesAreNumbered) {
  ASSERT_TRUE(file("a.txt", "1"));
  ASSERT_TRUE(file("a.txt", "2"));
  ASSERT_TRUE(file("a.txt", "3"));
  ASSERT_TRUE(safe::write_dir(context_, "d"));
  ASSERT_TRUE(file("d", "file over folder"));
  // The number goes before the ending and starts at 1 for the second file, so the third one
  // written is a (2).txt.
  EXPECT_EQ(tov::test::read_file(dir_ / "root/a (2).txt"), "3");
  EXPECT_EQ(tov::test::read_file(dir_ / "root/d (1)"), "file over folder");
  // Only a (3).txt is still unused.
  EXPECT_EQ(safe::free_name(dir_ / "root/a.txt"), dir_ / "root/a (3).txt");
  ASSERT_TRUE(file("f", "x"));
  // Folders are not numbered: a folder over an existing file is an error, while a file over a
  // folder becomes "d (1)".
  auto folder_over_file = safe::write_dir(context_, "f");
  ASSERT_FALSE(folder_over_file);
  EXPECT_EQ(folder_over_file.error().kind, ExtractErrorKind::Io);
}

TEST_F(Writer, DeclaredSizeGetsOneMebibyteOfSlack) {
  // The bound is inclusive: 10 declared bytes plus 1,048,576 pass, and one byte more fails.
  EXPECT_TRUE(file("fits", std::string(1'048'576 + 10, 'x'), 10));
  auto over = file("over", std::string(1'048'576 + 11, 'x'), 10);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), ExtractError::damaged("over is bigger than it says"));
}

TEST_F(Writer, LimitsEndTheRun) {
  context_.entry_limit = 3;
  EXPECT_TRUE(file("1", "x"));
  // A refused name is not an error for the caller, but it uses up an entry: with "1" and "2" it
  // fills the limit of 3, and the next call fails.
  EXPECT_TRUE(file("../refused", "x"));
  EXPECT_TRUE(safe::write_dir(context_, "2"));
  EXPECT_EQ(file("3", "x").error().kind, ExtractErrorKind::TooManyEntries);

  context_.entry_limit = 100;
  // The size limit covers the whole run, so it is set 100 above what is already written; 101 new
  // bytes pass it by one.
  context_.size_limit = context_.written + 100;
  auto big = file("big", std::string(101, 'x'));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, ExtractErrorKind::TooBig);
  EXPECT_EQ(big.error().limit, context_.size_limit);
}

TEST_F(Writer, CancelStopsWithinOneBlock) {
  StringStream stream(std::string(3 * k_copy_buffer, 'x'));
  stream.after_first = [this] { context_.cancel->store(true); };
  auto stopped = safe::write_file(context_, "big", std::nullopt, stream);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, ExtractErrorKind::Stopped);
  // The flag goes up during the first read, that block is still written, and the copy stops before
  // the second. write_file itself leaves the partial file in place.
  EXPECT_EQ(fs::file_size(dir_ / "root/big"), k_copy_buffer);
}

// A link planted in the run's folder (by another process) is never written
// through, even when the folder it is on was checked a moment before.
TEST_F(Writer, PlantedLinksAreNotFollowed) {
  fs::create_directory_symlink(dir_ / "outside", dir_ / "root/planted");
  ASSERT_TRUE(file("planted/x.txt", "x"));
  ASSERT_TRUE(safe::write_dir(context_, "planted/sub"));
  // The link's target does not exist, yet the name counts as taken, so the data goes to leaf
  // (1).txt and no target.txt appears outside.
  fs::create_symlink(dir_ / "outside/target.txt", dir_ / "root/leaf.txt");
  ASSERT_TRUE(file("leaf.txt", "x"));
  EXPECT_EQ(
      (std::vector<SkippedEntry>{{"planted/x.txt", "through a link"}, {"planted/sub", "through a link"}}),
      context_.skipped);
  EXPECT_TRUE(test::names_in(dir_ / "outside").empty());
  EXPECT_EQ(tov::test::read_file(dir_ / "root/leaf (1).txt"), "x");
  EXPECT_TRUE(safe::through_link(dir_ / "root", dir_ / "root/planted/x"));
  // A folder that does not exist yet is not a link.
  EXPECT_FALSE(safe::through_link(dir_ / "root", dir_ / "root/nothing/x"));
}

// A full disk ends the run with the system's error, and neither the partial
// file nor the temporary folder stays behind.
TEST(FullDisk, EndsTheRunAndRemovesThePartialOutput) {
  tov::test::TempDir dir;
  test::make_zip(dir / "a.zip", {{"first.txt", "small"}, {"second.bin", std::string(600'000, 's')}});
  platform::FileCalls calls = platform::FileCalls::system();
  int writes = 0;
  // first.txt needs one write, so the third call, which fails, falls inside second.bin: one file
  // is finished and another half written when the disk fills up.
  calls.pwrite = [&](int fd, const void* data, std::size_t size, off_t offset) -> ssize_t {
    if (++writes > 2) {
      errno = ENOSPC;
      return -1;
    }
    return ::pwrite(fd, data, size, offset);
  };
  ExtractOptions options;
  options.destination = dir / "out";
  options.size_limit = 64 << 20;
  // Passed by address, so calls, and the counter its lambda refers to, must outlive the run.
  options.calls = &calls;
  auto result = extract_archive(dir / "a.zip", options);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ExtractErrorKind::Io);
  EXPECT_EQ(result.error().io.code(), ENOSPC);
  EXPECT_TRUE(test::names_in(dir / "out").empty());
}

} // namespace
} // namespace tov::extract
