/*
 * Checks that saving a file either puts the complete new content in place or leaves the old file
 * as it was, without leftover temporary files. A save writes a temporary file beside the
 * destination, flushes and closes it, renames it over the destination and then syncs the folder.
 * Part of the tests run on the real file system in a fresh folder; the others pass a table of
 * system calls in which one call is made to fail. The final tests cover save_own_file, which
 * follows no link and replaces a file just when the caller can identify it as its own.
 */
#include "i18n/save.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tov::i18n {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Ends the message when an existing destination still holds its old content. It is absent when
// there was no file before, and when the failure comes after the rename.
const std::string unchanged = "; the original file was not changed";

// Gives every test its own folder, so listing it shows exactly what a save left behind.
class SaveAtomic : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tov-save-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and the
    // folder's name is known just after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // A test may leave the folder without write permission, and then its entries could not be
    // removed. The error code keeps a failed cleanup from throwing.
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }

  static void write(const fs::path& path, std::string_view bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next step.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Returns no value when the file cannot be opened, which keeps a missing file distinct from an
  // empty one.
  static std::optional<std::string> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static mode_t mode_of(const fs::path& path) {
    // stat follows links, so for a link this is the mode of its target. The mask drops the file
    // type bits.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  // Every entry of a folder, temporary files included.
  static std::set<std::string> entries(const fs::path& folder) {
    // A set, because directory iteration has no fixed order.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      names.insert(e.path().filename().string());
    return names;
  }
  // Selects temporary files by their suffix, including leftovers that a test planted itself.
  static std::set<std::string> temp_files(const fs::path& folder) {
    std::set<std::string> names;
    for (const std::string& name : entries(folder))
      if (name.ends_with(".wicker_tmp"))
        names.insert(name);
    return names;
  }
  // Predicts the temporary name of a coming attempt from the process id and the shared counter.
  // The answer holds as long as no other save in this process moves the counter first.
  std::string next_temp_name(std::string_view file_name, std::uint64_t ahead = 0) const {
    return detail::temp_file_name(file_name, static_cast<long>(::getpid()),
                                  detail::peek_temp_counter() + ahead);
  }

  fs::path dir;
};

TEST_F(SaveAtomic, NewFileIsOwnerOnlyAndNothingIsLeftBehind) {
  // With an empty umask nothing masks the mode bits, so the 0600 below must come from the save
  // itself.
  const mode_t old_umask = ::umask(0);
  const auto saved = save_atomic(dir / "downloads.json", "{}\n");
  ::umask(old_umask);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(read(dir / "downloads.json"), "{}\n");
  EXPECT_EQ(mode_of(dir / "downloads.json"), 0600u);
  EXPECT_EQ(entries(dir), std::set<std::string>{"downloads.json"});
}

// The shorter and empty rows would show a tail of old bytes if the file were overwritten in place.
// The binary row gives its length of 4, because its zero bytes would otherwise end the string
// early.
TEST_F(SaveAtomic, ReplacesTheWholeContent) {
  const struct {
    const char* label;
    std::string old_content;
    std::string new_content;
  } cases[] = {
      {"shorter", "a long old content", "new"},
      {"longer", "old", std::string(3 << 20, 'x')},
      {"empty", "old", ""},
      {"binary", "old", std::string("\0\xff\n\0", 4)},
  };
  for (const auto& c : cases) {
    write(dir / "f", c.old_content);
    const auto saved = save_atomic(dir / "f", c.new_content);
    ASSERT_TRUE(saved) << c.label << ": " << saved.error().message();
    EXPECT_EQ(read(dir / "f"), c.new_content) << c.label;
    EXPECT_EQ(entries(dir), std::set<std::string>{"f"}) << c.label;
  }
}

// The new mode is the old one limited to the owner's read and write bits: 0640 & 0600 is 0600, and
// 0400 stays 0400.
TEST_F(SaveAtomic, ModeIsOwnerOnlyKeepingAStricterOne) {
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {{0644, 0600}, {0666, 0600}, {0640, 0600}, {0600, 0600}, {0400, 0400}, {0200, 0200}};
  for (const auto& c : cases) {
    write(dir / "f", "old");
    // Set explicitly, so the umask has no say in the starting mode.
    ASSERT_EQ(::chmod((dir / "f").c_str(), c.before), 0);
    ASSERT_TRUE(save_atomic(dir / "f", "new"));
    EXPECT_EQ(mode_of(dir / "f"), c.after) << std::oct << c.before;
  }
}

// A bare file name has no folder part, so the temporary file must go to the working folder.
TEST_F(SaveAtomic, RelativePathSavesInTheWorkingFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const auto saved = save_atomic("plain.json", "x");
  // The working folder belongs to the whole process, so it is put back before a check can end the
  // test.
  fs::current_path(before);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(read(dir / "plain.json"), "x");
}

// Failures a real file system gives, also to root, which permission bits do
// not stop.
TEST_F(SaveAtomic, FailuresLeaveTheDestinationAsItWas) {
  // These entries must all survive the failing saves below, which aim at them, beside them or
  // through them.
  fs::create_directory(dir / "sub");
  write(dir / "sub" / "keep", "kept");
  write(dir / "plainfile", "plain");
  const std::string d = dir.string();
  const struct {
    const char* label;
    fs::path path;
    IoErrorKind kind;
    std::string message;
  } cases[] = {
      {"missing folder", dir / "missing" / "f.json", IoErrorKind::not_found,
       "cannot save " + d + "/missing/f.json: the folder " + d +
           "/missing does not exist (No such file or directory (os error 2))"},
      {"folder is a file", dir / "plainfile" / "f.json", IoErrorKind::not_found,
       "cannot save " + d + "/plainfile/f.json: the folder " + d +
           "/plainfile does not exist (Not a directory (os error 20))"},
      // The kernel's folders are there, and refuse new files as missing ones would.
      {"folder makes no files", "/proc/self/f.json", IoErrorKind::not_found,
       "cannot save /proc/self/f.json: the folder /proc/self takes no new files (No such file or directory "
       "(os error 2))"},
      {"destination is a folder", dir / "sub", IoErrorKind::other,
       "cannot save " + d + "/sub: Is a directory (os error 21)" + unchanged},
      {"path ends in ..", dir / "sub" / "..", IoErrorKind::invalid_input, d + "/sub/..: not a file path"},
      {"path ends in a slash", d + "/new/", IoErrorKind::invalid_input, d + "/new/: not a file path"},
      {"root", "/", IoErrorKind::invalid_input, "/: not a file path"},
  };
  for (const auto& c : cases) {
    const auto saved = save_atomic(c.path, "new");
    ASSERT_FALSE(saved) << c.label;
    EXPECT_EQ(saved.error().kind(), c.kind) << c.label;
    EXPECT_EQ(saved.error().message(), c.message) << c.label;
    // Comparing the whole listing also shows that neither the missing folder nor the path ending
    // in a slash was created.
    EXPECT_EQ(entries(dir), (std::set<std::string>{"plainfile", "sub"})) << c.label;
    EXPECT_EQ(entries(dir / "sub"), std::set<std::string>{"keep"}) << c.label;
    EXPECT_EQ(read(dir / "plainfile"), "plain") << c.label;
  }
}

TEST_F(SaveAtomic, UnwritableFolder) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes into a 0500 folder; the seam cases cover permission denied";
  write(dir / "f", "old");
  // The file itself stays writable; what fails is creating the temporary file beside it.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  const auto saved = save_atomic(dir / "f", "new");
  // Restored before the first fatal check, so the folder is usable again whatever the outcome.
  fs::permissions(dir, fs::perms::owner_all);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), IoErrorKind::permission_denied);
  EXPECT_EQ(saved.error().message(), "cannot save " + (dir / "f").string() + ": the folder " + dir.string() +
                                         " is not writable (Permission denied (os error 13))" + unchanged);
  EXPECT_EQ(read(dir / "f"), "old");
}

// The first three names are taken, so the fourth attempt succeeds. The temporary file must be
// created exclusively: opening the link at the third name would write into "outside".
TEST_F(SaveAtomic, TemporaryNameCollisionsTakeTheNextName) {
  write(dir / "f", "old");
  // Leftovers under the next names: two files and a link that points out.
  write(dir / "outside", "outside");
  write(dir / next_temp_name("f", 0), "left 0");
  write(dir / next_temp_name("f", 1), "left 1");
  fs::create_symlink(dir / "outside", dir / next_temp_name("f", 2));
  // Taken before the save, so that the later comparison proves the leftovers were neither removed
  // nor added to.
  const std::set<std::string> leftovers = temp_files(dir);
  ASSERT_EQ(leftovers.size(), 3u);

  const auto saved = save_atomic(dir / "f", "new");
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(read(dir / "f"), "new");
  EXPECT_EQ(read(dir / "outside"), "outside");
  EXPECT_EQ(temp_files(dir), leftovers);
  EXPECT_EQ(read(dir / *leftovers.begin()).value_or("").rfind("left", 0), 0u);
}

TEST_F(SaveAtomic, EightCollisionsGiveUp) {
  write(dir / "f", "old");
  // A save tries eight names in all, so taking the next eight leaves it none. The old file is
  // untouched because the failure comes before the rename.
  for (std::uint64_t i = 0; i < 8; ++i)
    write(dir / next_temp_name("f", i), "leftover");
  const std::set<std::string> leftovers = temp_files(dir);

  const auto saved = save_atomic(dir / "f", "new");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), IoErrorKind::already_exists);
  EXPECT_EQ(saved.error().message(), dir.string() + ": could not create a temporary file");
  EXPECT_EQ(read(dir / "f"), "old");
  EXPECT_EQ(temp_files(dir), leftovers);
}

// The file that a link leads to is replaced, not the link. A relative target counts from the
// link's own folder, and a dangling link gets its missing target created.
TEST_F(SaveAtomic, LinksAreFollowedAndStayLinks) {
  fs::create_directory(dir / "real");
  write(dir / "real" / "target", "old");
  fs::create_symlink(dir / "real" / "target", dir / "absolute");
  fs::create_symlink("real/target", dir / "relative");
  fs::create_symlink("missing-target", dir / "dangling");

  for (const char* link : {"absolute", "relative"}) {
    // Each round writes the link's own name, so the content from the round before cannot pass for
    // a success.
    ASSERT_TRUE(save_atomic(dir / link, link)) << link;
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(read(dir / "real" / "target"), link);
    // Both folders are searched, the link's and the target's, since a temporary file could be left
    // in either.
    EXPECT_TRUE(temp_files(dir).empty() && temp_files(dir / "real").empty());
  }
  ASSERT_TRUE(save_atomic(dir / "dangling", "made"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(read(dir / "missing-target"), "made");
}

TEST_F(SaveAtomic, ThirtyNineLinksWorkFortyDoNot) {
  write(dir / "target", "old");
  // link1 -> target, linkN -> link(N-1): saving linkN follows N links.
  fs::create_symlink("target", dir / "link1");
  for (int i = 2; i <= 40; ++i)
    fs::create_symlink("link" + std::to_string(i - 1), dir / ("link" + std::to_string(i)));

  // 39 links are followed and the 40th is refused, so link40 fails although its chain does end at
  // a real file.
  ASSERT_TRUE(save_atomic(dir / "link39", "new"));
  EXPECT_EQ(read(dir / "target"), "new");

  const auto saved = save_atomic(dir / "link40", "newer");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), IoErrorKind::invalid_input);
  EXPECT_EQ(saved.error().message(),
            "cannot save " + (dir / "link40").string() + ": too many levels of symbolic links");
  EXPECT_EQ(read(dir / "target"), "new");

  // A link to itself has no end, so the limit on followed links is what stops it.
  fs::create_symlink("loop", dir / "loop");
  EXPECT_FALSE(save_atomic(dir / "loop", "x"));
}

// The temporary name is a dot, up to 64 characters of the file name, the process id, the counter
// and the suffix. The prefix is cut so that the result stays within the 255 bytes a file name may
// have.
TEST_F(SaveAtomic, LongNamesGetShortTemporaryNames) {
  EXPECT_EQ(detail::temp_file_name("downloads.json", 4312, 7), ".downloads.json.4312-7.wicker_tmp");
  const std::string long_ascii(100, 'a');
  EXPECT_EQ(detail::temp_file_name(long_ascii, 1, 2), "." + std::string(64, 'a') + ".1-2.wicker_tmp");
  // 60 four-byte characters: 240 bytes, a valid name whose 64-character
  // prefix would not fit a temporary name.
  std::string wide;
  for (int i = 0; i < 60; ++i)
    wide += "\U0001F600";
  // The largest id and counter give the longest ending. With all 240 bytes of the name the result
  // would be 1 + 240 + 43 = 284 bytes, so the prefix has to be cut by bytes as well as by
  // characters.
  EXPECT_LE(detail::temp_file_name(wide, 2147483647, UINT64_MAX).size(), 255u);
  ASSERT_TRUE(save_atomic(dir / wide, "x"));
  EXPECT_EQ(read(dir / wide), "x");
  // Bytes that are not UTF-8 become U+FFFD in the temporary name only.
  EXPECT_EQ(detail::temp_file_name("a\xff", 1, 0), ".a\uFFFD.1-0.wicker_tmp");
  // The destination keeps its raw byte; just the temporary name is repaired.
  ASSERT_TRUE(save_atomic(dir / "b\xff", "y"));
  EXPECT_EQ(read(dir / "b\xff"), "y");
}

// The system calls of a save, with one of them made to fail.
struct Faults {
  // The calls that can be made to fail. Sleeping is recorded apart from them and does not take a
  // number.
  enum class Call { open, fchmod, write, fsync, close, rename, sync_folder };
  // In the order made, failed calls included, so a test can tell how far the save got.
  std::vector<Call> calls;
  // Pauses asked for, in order; no time is really spent on them.
  std::vector<std::chrono::milliseconds> sleeps;
  // Paths passed to open, which reveal the temporary names.
  std::vector<std::string> opened;
  // Fails the call with this number (0-based, counting every call) ...
  std::optional<std::size_t> fail_at;
  // ... or every call of this kind, this many times.
  std::optional<Call> fail_call;
  // High enough to outlast the retries of a save; a small number models a fault that passes.
  int fail_times = 1000;
  // The errno to report. For a write, 0 means that the call returns 0 bytes instead of failing.
  int error = EIO;
  bool short_writes = false;

  // Records the call first and then decides, so the current call has number size() - 1: with
  // fail_at 0 the very first call fails. An unset fail_at or fail_call matches nothing, and with
  // both unset the calls all go through.
  bool should_fail(Call call) {
    calls.push_back(call);
    if (fail_at && calls.size() - 1 == *fail_at)
      return true;
    if (fail_call == call && fail_times > 0) {
      --fail_times;
      return true;
    }
    return false;
  }

  // Wraps the real system calls. The lambdas keep a pointer to this object, so it must outlive the
  // returned table and must not be moved meanwhile. The real calls are copied into them.
  detail::FileOps ops() {
    detail::FileOps real = detail::FileOps::system();
    detail::FileOps ops = real;
    ops.open = [this, real](const char* p, int flags, mode_t mode) {
      opened.emplace_back(p);
      if (should_fail(Call::open))
        return errno = error, -1;
      return real.open(p, flags, mode);
    };
    ops.fchmod = [this, real](int fd, mode_t mode) {
      if (should_fail(Call::fchmod))
        return errno = error, -1;
      return real.fchmod(fd, mode);
    };
    ops.write = [this, real](int fd, const void* data, std::size_t size) -> ssize_t {
      if (should_fail(Call::write)) {
        if (error == 0)
          return 0; // a write that takes nothing
        return errno = error, -1;
      }
      // At most three bytes are accepted per call, which forces the save to loop over the rest.
      return real.write(fd, data, short_writes ? std::min<std::size_t>(size, 3) : size);
    };
    ops.fsync = [this, real](int fd) {
      if (should_fail(Call::fsync))
        return errno = error, -1;
      return real.fsync(fd);
    };
    ops.close = [this, real](int fd) {
      const int rc = real.close(fd); // the descriptor goes in any case
      if (should_fail(Call::close))
        return errno = error, -1;
      return rc;
    };
    ops.rename = [this, real](const char* from, const char* to) {
      if (should_fail(Call::rename))
        return errno = error, -1;
      return real.rename(from, to);
    };
    ops.sync_folder = [this, real](const char* folder) {
      if (should_fail(Call::sync_folder))
        return errno = error, -1;
      return real.sync_folder(folder);
    };
    // Replaces the real pause, so the retry tests finish without waiting.
    ops.sleep = [this](std::chrono::milliseconds delay) { sleeps.push_back(delay); };
    return ops;
  }
};

// Fails call 0, then call 1 and so on, until a run gets through without reaching the failing
// number. Thus each step of a save is tried as the point of failure without the test knowing how
// many there are. The bound of 20 ends the loop if no run succeeds.
TEST_F(SaveAtomic, EachFailingCallLeavesTheOldFileAndNoTemporaryFile) {
  for (const bool existed : {true, false}) {
    bool succeeded = false;
    for (std::size_t k = 0; !succeeded && k < 20; ++k) {
      // Starts every round from the same state, as an earlier round may have put new content in
      // place.
      fs::remove(dir / "f");
      if (existed)
        write(dir / "f", "old");
      Faults faults;
      faults.fail_at = k;
      const detail::FileOps ops = faults.ops();
      const auto saved = detail::save_atomic(ops, dir / "f", "new content");
      succeeded = saved.has_value();
      // Syncing the folder comes after the rename, so this is the one failure where the new
      // content is already there.
      const bool folder_sync_failed = !saved && faults.calls.back() == Faults::Call::sync_folder;
      SCOPED_TRACE(testing::Message() << "call " << k << (existed ? ", file existed" : ", new file"));

      EXPECT_TRUE(temp_files(dir).empty());
      if (succeeded) {
        EXPECT_EQ(read(dir / "f"), "new content");
        // If a save makes n calls, numbered 0 to n - 1, the first run without a fault is the one
        // with k equal to n.
        EXPECT_EQ(k, faults.calls.size()); // every call was tried once without failing
      } else if (folder_sync_failed) {
        // The new content is in place but may not survive a crash: said so.
        EXPECT_EQ(read(dir / "f"), "new content");
        EXPECT_EQ(saved.error().message(),
                  "cannot save " + (dir / "f").string() + ": Input/output error (os error 5)");
      } else {
        EXPECT_EQ(read(dir / "f"), existed ? std::optional<std::string>("old") : std::nullopt);
        EXPECT_TRUE(saved.error().message().starts_with("cannot save " + (dir / "f").string() + ": "))
            << saved.error().message();
        // With no file before there is nothing to call unchanged, so the closing words appear just
        // when one existed.
        EXPECT_EQ(saved.error().message().ends_with(unchanged), existed) << saved.error().message();
        EXPECT_EQ(saved.error().code(), EIO);
        EXPECT_TRUE(faults.sleeps.empty()); // EIO is not busy: no retry
      }
    }
    EXPECT_TRUE(succeeded);
  }
}

// The message depends on the step as well as on the error. Access denied when creating the
// temporary file is blamed on the folder, while the same error from the rename, tested further
// down, is blamed on the file. Running out of quota counts as a full disk.
TEST_F(SaveAtomic, FailureSentencesByKind) {
  using Call = Faults::Call;
  const std::string p = (dir / "f").string();
  const std::string d = dir.string();
  const struct {
    const char* label;
    Call call;
    int error;
    IoErrorKind kind;
    std::string message;
  } cases[] = {
      {"create denied", Call::open, EACCES, IoErrorKind::permission_denied,
       "cannot save " + p + ": the folder " + d + " is not writable (Permission denied (os error 13))" +
           unchanged},
      {"create on a read-only file system", Call::open, EROFS, IoErrorKind::read_only_file_system,
       "cannot save " + p + ": the folder " + d + " is not writable (Read-only file system (os error 30))" +
           unchanged},
      {"create with no room", Call::open, ENOSPC, IoErrorKind::storage_full,
       "cannot save " + p + ": the disk is full (No space left on device (os error 28))" + unchanged},
      {"write with no room", Call::write, ENOSPC, IoErrorKind::storage_full,
       "cannot save " + p + ": the disk is full (No space left on device (os error 28))" + unchanged},
      {"write over quota", Call::write, EDQUOT, IoErrorKind::storage_full,
       "cannot save " + p + ": the disk is full (Disk quota exceeded (os error 122))" + unchanged},
      {"write takes nothing", Call::write, 0, IoErrorKind::other,
       "cannot save " + p + ": failed to write whole buffer" + unchanged},
      {"flush fails", Call::fsync, EIO, IoErrorKind::other,
       "cannot save " + p + ": Input/output error (os error 5)" + unchanged},
      {"close reports lost data", Call::close, EIO, IoErrorKind::other,
       "cannot save " + p + ": Input/output error (os error 5)" + unchanged},
      {"rename across devices", Call::rename, EXDEV, IoErrorKind::crosses_devices,
       "cannot save " + p +
           ": the temporary file is on a different volume than the destination (Invalid cross-device link "
           "(os "
           "error 18))" +
           unchanged},
      {"rename fails otherwise", Call::rename, EIO, IoErrorKind::other,
       "cannot save " + p + ": Input/output error (os error 5)" + unchanged},
  };
  for (const auto& c : cases) {
    write(dir / "f", "old");
    Faults faults;
    // All calls of this kind fail, so a retry cannot hide the error.
    faults.fail_call = c.call;
    faults.error = c.error;
    const auto saved = detail::save_atomic(faults.ops(), dir / "f", "new");
    ASSERT_FALSE(saved) << c.label;
    EXPECT_EQ(saved.error().kind(), c.kind) << c.label;
    EXPECT_EQ(saved.error().message(), c.message) << c.label;
    EXPECT_EQ(read(dir / "f"), "old") << c.label;
    EXPECT_TRUE(temp_files(dir).empty()) << c.label;
  }
}

// A rename that fails as busy is tried up to eight times, with seven pauses between. They double
// from 10 ms and stop growing at 200 ms. Access denied counts as busy here and EIO does not, so
// EIO ends the save at once.
TEST_F(SaveAtomic, BusyRenameIsRetriedWithGrowingPauses) {
  using Call = Faults::Call;
  const std::vector<std::chrono::milliseconds> all_pauses{10ms, 20ms, 40ms, 80ms, 160ms, 200ms, 200ms};
  const struct {
    const char* label;
    int error;
    // How often rename fails before it works: after seven failures the eighth and last try
    // succeeds, while 1000 outlasts all tries.
    int failures;
    bool saved;
    std::vector<std::chrono::milliseconds> pauses;
  } cases[] = {
      {"busy twice", EBUSY, 2, true, {10ms, 20ms}},
      {"busy seven times", ETXTBSY, 7, true, all_pauses},
      {"denied throughout", EACCES, 1000, false, all_pauses},
      {"not busy", EIO, 1000, false, {}},
  };
  for (const auto& c : cases) {
    write(dir / "f", "old");
    Faults faults;
    faults.fail_call = Call::rename;
    faults.fail_times = c.failures;
    faults.error = c.error;
    const auto saved = detail::save_atomic(faults.ops(), dir / "f", "new");
    EXPECT_EQ(saved.has_value(), c.saved) << c.label;
    EXPECT_EQ(faults.sleeps, c.pauses) << c.label;
    EXPECT_EQ(read(dir / "f"), c.saved ? "new" : "old") << c.label;
    EXPECT_TRUE(temp_files(dir).empty()) << c.label;
  }
  write(dir / "f", "old");
  Faults faults;
  faults.fail_call = Call::rename;
  faults.error = EACCES;
  const auto saved = detail::save_atomic(faults.ops(), dir / "f", "new");
  ASSERT_FALSE(saved);
  // Seven pauses lie between eight tries; no pause follows the last one.
  EXPECT_EQ(std::count(faults.calls.begin(), faults.calls.end(), Call::rename), 8);
  EXPECT_EQ(saved.error().message(),
            "cannot save " + (dir / "f").string() +
                ": the file is locked or read-only (Permission denied (os error 13))" + unchanged);
  EXPECT_TRUE(is_busy_error(saved.error()));
}

TEST_F(SaveAtomic, PartialWritesAreCompletedAndTheLongNameIsCut) {
  Faults faults;
  faults.short_writes = true;
  const std::string name(100, 'n');
  const auto saved = detail::save_atomic(faults.ops(), dir / name, "twenty-two bytes long");
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(read(dir / name), "twenty-two bytes long");
  // The text has 21 bytes, and at three per call that takes at least seven writes.
  EXPECT_GE(std::count(faults.calls.begin(), faults.calls.end(), Faults::Call::write), 7);
  // One open means that continuing a partial write goes on in the same temporary file.
  ASSERT_EQ(faults.opened.size(), 1u);
  EXPECT_TRUE(fs::path(faults.opened[0]).filename().string().starts_with("." + std::string(64, 'n') + "."));
  // Together with the line above this fixes the cut at exactly 64 characters.
  EXPECT_FALSE(fs::path(faults.opened[0]).filename().string().starts_with("." + std::string(65, 'n')));
}

// Eight threads make 20 rounds of two saves, one to a common file and one to their own. The
// counter in the temporary names must give each save its own name, or contents would mix and
// renames would fail.
TEST_F(SaveAtomic, ConcurrentSavesNeverShareATemporaryFile) {
  std::vector<std::thread> threads;
  // Atomic, because the threads all add to it.
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string own = "own" + std::to_string(t);
      for (int i = 0; i < 20; ++i) {
        // Length and letter both identify the writer: thread 2 writes 1002 times 'c'. A mixed or
        // cut file therefore cannot pass the checks below.
        const std::string content(1000 + t, static_cast<char>('a' + t));
        if (!save_atomic(dir / "shared", content) || !save_atomic(dir / own, content))
          ++failures;
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(failures, 0);
  const std::string shared = read(dir / "shared").value_or("");
  ASSERT_FALSE(shared.empty());
  EXPECT_EQ(shared, std::string(shared.size(), shared[0])); // one writer's whole content
  // The letter gives the thread number back, so 'c' demands 1002 bytes.
  EXPECT_EQ(shared.size(), 1000u + (shared[0] - 'a'));
  EXPECT_TRUE(temp_files(dir).empty());
  // Eight own files and the shared one.
  EXPECT_EQ(entries(dir).size(), 9u);
}

// A file kept in someone else's folder: nothing at its name is followed, and
// only the caller's own file is replaced.
TEST_F(SaveAtomic, AnOwnFileReplacesOnlyItselfAndNeverFollowsALink) {
  // Targets for the planted links. Their content and mode are checked after each row, so a save
  // that reached through a link would show.
  write(dir / "outside", "outside");
  ::chmod((dir / "outside").c_str(), 0644);
  write(dir / "theirs", "theirs");
  // The identity of a different file, used at the end as a claim that does not match.
  const auto theirs = regular_file_at(dir / "theirs");
  ASSERT_TRUE(theirs);

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant; // what is at the name first
    bool caller_owns;                           // the caller names what was planted as its own
    bool saved;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, false, true},
      {"the caller's own file", [](const fs::path& at) { write(at, "old"); }, true, true},
      {"a link out", [&](const fs::path& at) { fs::create_symlink(dir / "outside", at); }, false, false},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink(dir / "made-outside", at); }, false,
       false},
      {"someone else's file", [](const fs::path& at) { write(at, "foreign"); }, false, false},
      {"a hard link to someone else's file",
       [&](const fs::path& at) { fs::create_hard_link(dir / "theirs", at); }, false, false},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = dir / "side.json";
    c.plant(at);
    // Looks at the link itself, not at what it points to, so the later comparison can tell a link
    // from its target.
    const auto planted = fs::symlink_status(at).type();
    std::optional<FileIdentity> own;
    // Without an identity the caller claims nothing, and whatever is at the name must be left
    // alone.
    if (c.caller_owns)
      own = regular_file_at(at);

    const auto saved = save_own_file(at, "new", own);
    EXPECT_EQ(saved.has_value(), c.saved) << (saved ? "" : saved.error().message());
    if (saved) {
      EXPECT_EQ(read(at), "new");
      // The save returns the identity of the file it put in place, which the caller passes to the
      // next save to replace it again.
      EXPECT_EQ(regular_file_at(at), *saved);
      EXPECT_EQ(mode_of(at), 0600u);
    } else {
      EXPECT_EQ(saved.error().kind(), IoErrorKind::already_exists);
      EXPECT_EQ(saved.error().message(),
                "cannot save " + at.string() +
                    ": another file or a link is at that name; it was left as it is");
      EXPECT_EQ(fs::symlink_status(at).type(), planted);
    }
    EXPECT_EQ(read(dir / "outside"), "outside");
    EXPECT_EQ(mode_of(dir / "outside"), 0644u);
    // A plain exists on the path would follow a link; this check also notices a dangling one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "made-outside")));
    EXPECT_EQ(read(dir / "theirs"), "theirs");
    EXPECT_TRUE(temp_files(dir).empty());
    // Clears the name for the next row. A planted link is removed itself, without touching its
    // target.
    fs::remove_all(at);
  }

  // Its own file that someone deleted is written anew; one that someone
  // replaced is not replaced again.
  const auto first = save_own_file(dir / "side.json", "1", std::nullopt);
  // Fatal, because the returned identity is dereferenced below.
  ASSERT_TRUE(first);
  fs::remove(dir / "side.json");
  EXPECT_TRUE(save_own_file(dir / "side.json", "2", *first));
  // The file at the name is the caller's second save, but the identity passed is that of "theirs",
  // so nothing is replaced.
  EXPECT_FALSE(save_own_file(dir / "side.json", "3", theirs));
  EXPECT_EQ(read(dir / "side.json"), "2");
}

// Checking the name at the start is not enough. The link is planted during the flush, after the
// temporary file was written and before it is put in place, so the final step itself must refuse a
// name that has been taken.
TEST_F(SaveAtomic, AnOwnFileIsNotPutWhereSomethingAppearedWhileItWasWritten) {
  detail::FileOps ops = detail::FileOps::system();
  ops.fsync = [this](int fd) {
    fs::create_symlink(dir / "outside", dir / "side.json");
    return ::fsync(fd);
  };
  const auto saved = detail::save_own_file(ops, dir / "side.json", "new", std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), IoErrorKind::already_exists);
  EXPECT_TRUE(fs::is_symlink(dir / "side.json"));
  // The dangling link was not followed, so its target was never created.
  EXPECT_FALSE(fs::exists(dir / "outside"));
  EXPECT_TRUE(temp_files(dir).empty());
}

} // namespace
} // namespace tov::i18n
