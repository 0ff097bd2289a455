// The part file: creation and its checks, positioned writes from many
// threads, links planted at the part file's name, and a finish that never
// replaces a file at the target.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "base/spawn_on.hpp"
#include "engine/core/disk.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/state.hpp"
#include "i18n/save.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::download {
namespace {

namespace fs = std::filesystem;

// The name rules and claim registry the engine will get from its naming
// module, reduced to what these tests need.
class FakeNaming {
public:
  // Each callback captures this, so the object must outlive the Naming made here and every claim
  // taken through it, because a claim's release locks mutex_ and edits claimed_.
  Naming naming() {
    return Naming{
        .reserve_path = [this](const fs::path& target) -> std::optional<TargetClaim> {
          // The lock is taken in each callback and again in the release, since claims may be taken
          // and dropped on different threads. No callback calls another one, which matters because
          // std::mutex cannot be locked twice by one thread.
          std::lock_guard lock(mutex_);
          // insert reports false for a path that is already in the set, so a second claim on the
          // same target gets nullopt and leaves the first claim as it was.
          if (!claimed_.insert(target).second)
            return std::nullopt;
          // The release keeps its own copy of target, because the reference passed in may be gone
          // by the time the claim ends.
          return TargetClaim([this, target] {
            std::lock_guard lock(mutex_);
            claimed_.erase(target);
          });
        },
        .free_name =
            [this](const fs::path& folder, const std::string& name) {
              // stem() and extension() split at the last dot only. For "a.zip" the tries are
              // "a.zip", "a (1).zip", "a (2).zip"; "a.tar.gz" would give "a.tar (1).gz".
              fs::path plain(name);
              for (int n = 0;; ++n) {
                fs::path candidate = n == 0 ? folder / name
                                            : folder / (plain.stem().string() + " (" + std::to_string(n) +
                                                        ")" + plain.extension().string());
                std::error_code ec;
                std::lock_guard lock(mutex_);
                // symlink_status looks at the link itself, so a dangling link counts as a taken
                // name. If the query fails, its status is none and exists() answers false, which
                // leaves claimed_ to decide. The name returned is not claimed here; that takes a
                // separate call to reserve_path.
                if (!fs::exists(fs::symlink_status(candidate, ec)) && !claimed_.count(candidate))
                  return candidate;
              }
            },
        .fit_name_to_folder = [](const fs::path&, const std::string& name) -> std::optional<std::string> {
          // Hands every name back unchanged, so the length checks in the tests meet exactly the
          // name they were given.
          return name;
        },
    };
  }

private:
  std::mutex mutex_;
  // Targets held by live claims, compared as paths in the form given; guarded by mutex_.
  std::set<fs::path> claimed_;
};

// Base for the tests that open part files: a temporary folder, a private claim registry and a real
// runtime for each test. open() drives the opening coroutine to its end on that runtime and hands
// its inner result back, so each test decides for itself whether an error is expected.
class PartFileTest : public testing::Test {
protected:
  void SetUp() override {
    auto created = Runtime::create();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
    // runtime_.
    ASSERT_TRUE(created);
    runtime_ = std::move(*created);
  }

  std::expected<PartFile, EngineError> open(Destination destination, std::optional<std::uint64_t> size,
                                            const platform::FileCalls* calls = nullptr,
                                            EngineSettings settings = default_settings()) {
    // Two results are nested here: the outer one says whether the task delivered anything, the
    // inner one whether the part file could be opened. Only the outer one is checked here. The
    // name "a.zip" matters for a folder destination; an exact path brings its own name.
    auto result = runtime_->block_on(
        open_part_file(std::move(destination), "a.zip", size, std::move(settings), names_.naming(), calls));
    EXPECT_TRUE(result);
    return std::move(*result);
  }

  // Members are destroyed in reverse order: the runtime goes first, while the naming registry and
  // the folder that its work may still use are in place. Keep this order when adding members.
  tov::test::TempDir dir_;
  FakeNaming names_;
  std::unique_ptr<Runtime> runtime_;
};

TEST_F(PartFileTest, KnownSizeGivesAFileOfThatLengthUnknownAnEmptyOne) {
  // The two sizes are 5 * 1,048,576 bytes and one byte less, so both an even and an odd length
  // must come out exact, without rounding to a block.
  for (std::uint64_t size : {std::uint64_t{5'242'879}, std::uint64_t{5'242'880}}) {
    auto part = open(Destination::file(dir_ / ("f" + std::to_string(size))), size);
    ASSERT_TRUE(part) << part.error().message();
    struct stat st {};
    ASSERT_EQ(::fstat(part->file->fd(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), size);
    // Its room is taken up front where the file system only marks blocks
    // (ext4 here), so that later writes never wait for it; nothing is
    // written, and the file reads as zeros.
    struct statfs where {};
    // fstatfs asks the file system that really holds the file, so the block check below runs only
    // where it applies, and the test still passes on a temporary folder of another kind.
    ASSERT_EQ(::fstatfs(part->file->fd(), &where), 0);
    if (where.f_type == 0xEF53) {
      // st_blocks counts units of 512 bytes whatever the block size of the file system. For
      // 5,242,879 bytes at least 10,240 units are needed, as 10,239 would cover only 5,242,368. A
      // sparse file would have the right st_size and fail here.
      EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, size);
    }
    EXPECT_EQ(tov::test::read_file(part_path(dir_ / ("f" + std::to_string(size)))), std::string(size, '\0'));
  }
  auto unknown = open(Destination::file(dir_ / "u"), std::nullopt);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(fs::file_size(part_path(dir_ / "u")), 0u);
}

// Wraps the three file calls used to make a part file, and counts those that run where
// Runtime::current() is set, which is the mark of a task thread. The wrapped calls still do the
// real work, so the open succeeds as usual.
TEST_F(PartFileTest, TheFileIsMadeAndSizedOffTheTaskThreads) {
  platform::FileCalls calls = platform::FileCalls::system();
  std::atomic<int> on_task_thread{0};
  calls.open = [&](const char* path, int flags, mode_t mode) {
    // The comparison adds 0 or 1. The counter is atomic because the wrappers run on threads other
    // than the one that reads it.
    on_task_thread += Runtime::current() != nullptr;
    return platform::FileCalls::system().open(path, flags, mode);
  };
  calls.ftruncate = [&](int fd, off_t length) {
    on_task_thread += Runtime::current() != nullptr;
    return platform::FileCalls::system().ftruncate(fd, length);
  };
  int reserved = 0;
  calls.allocate = [&](int fd, off_t offset, off_t length) {
    on_task_thread += Runtime::current() != nullptr;
    ++reserved;
    return platform::FileCalls::system().allocate(fd, offset, length);
  };
  // An exact path and a folder that does not exist yet, so both ways of choosing a target go
  // through the wrapped calls.
  for (auto destination : {Destination::file(dir_ / "exact.zip"), Destination::folder(dir_ / "sub")}) {
    auto part = open(destination, 10, &calls);
    ASSERT_TRUE(part) << part.error().message();
  }
  EXPECT_EQ(on_task_thread.load(), 0) << "a disk call blocked a task thread";
  // One reservation for each open. It also proves that the wrappers were reached: with the real
  // calls used instead, the count of task threads above would be 0 for the wrong reason.
  EXPECT_EQ(reserved, 2);
}

// Writes 8 MiB as 128 chunks of 64 KiB in shuffled order from eight threads through one handle,
// then compares digests. A write that depended on a shared file position would put chunks in the
// wrong place and change the digest.
TEST_F(PartFileTest, EightThreadsWriteAtRandomOffsets) {
  constexpr std::size_t k_size = 8u << 20, k_chunk = 65'536;
  std::string data(k_size, '\0');
  // The fixed seed gives the same data and the same shuffle on every run with the same library, so
  // a failure can be repeated.
  std::mt19937 random(7);
  for (char& c : data)
    c = static_cast<char>(random());
  auto part = open(Destination::file(dir_ / "big.bin"), k_size);
  ASSERT_TRUE(part);

  std::vector<std::size_t> chunks(k_size / k_chunk);
  for (std::size_t i = 0; i < chunks.size(); ++i)
    chunks[i] = i * k_chunk;
  std::shuffle(chunks.begin(), chunks.end(), random);
  // Hands out each index of chunks once. Every thread stops at its first value past the end, so
  // with 128 chunks and eight threads the counter finishes at 136.
  std::atomic<std::size_t> next{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, file = part->file] {
      // The increment and the read are one atomic step. Reading next first and adding later would
      // let two threads take the same chunk and leave another one unwritten.
      for (std::size_t i; (i = next++) < chunks.size();) {
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.data()) + chunks[i], k_chunk);
        if (!file->write_all_at(chunks[i], bytes))
          ++failures;
        file->start_write_back(*runtime_, k_chunk);
      }
    });
  // Each thread's lambda holds its own copy of the file pointer, and that copy is destroyed with
  // the thread. The holder count below is meaningful only after every join.
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(failures, 0);
  // A start still waiting on its lane does not hold the file: the finish
  // needs to be its only holder.
  EXPECT_EQ(part->file.use_count(), 1);
  ASSERT_TRUE(part->file->flush());

  // The digest is read back through the path, not through the handle, so it covers what any other
  // reader of the file would see.
  auto written = verify::file_digest(part_path(dir_ / "big.bin"), verify::HashAlgo::sha256);
  verify::Digest expected(verify::HashAlgo::sha256);
  expected.update(std::string_view(data));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, expected.finish());
}

// The write-back lane flushes a download as it comes in, every
// k_flush_every bytes, without ever holding up a write, a close, or the
// next open of the file; what such a flush says reaches the next flush.
TEST_F(PartFileTest, TheWriteBackLaneFlushesAsTheDownloadComesIn) {
  platform::FileCalls calls = platform::FileCalls::system();
  // Counts calls when they start, before the gate, so a test can tell that a flush is under way
  // while it is still blocked.
  std::atomic<int> flushes{0};
  std::atomic<int> failing_call{0}; // the number of the call that fails, from 1
  // Released from the start, so waiting on it returns at once. Flushes run freely until gate is
  // pointed at a latch that is still closed.
  tov::test::Latch open_gate;
  open_gate.release();
  // Atomic because the lane's thread reads the pointer while the test thread swaps it.
  std::atomic<tov::test::Latch*> gate{&open_gate};
  calls.fdatasync = [&](int fd) {
    // Calls are numbered from 1, so the initial failing_call of 0 matches none of them.
    const int call = ++flushes;
    gate.load()->wait();
    if (call == failing_call.load())
      return errno = EIO, -1;
    return ::fdatasync(fd);
  };
  const auto flushed = [&](int count) {
    return tov::test::wait_until([&] { return flushes.load() >= count; });
  };
  // Everything posted to the file's write-back lane before it has run.
  const auto lane_ran = [&](const PartFileHandle& file) {
    // Relies on the lane running its work in the order posted: once this marker has run, all
    // earlier work has ended. The key must match the one start_write_back uses, the device number
    // with its top bit flipped; on another lane the marker would prove nothing.
    tov::test::Latch ran;
    runtime_->post_in_lane(file.device() ^ (std::uint64_t{1} << 63), [&] { ran.release(); });
    return ran.wait();
  };
  const std::uint8_t byte = 1;

  auto part = open(Destination::file(dir_ / "a.bin"), 1u << 20, &calls);
  ASSERT_TRUE(part);
  ASSERT_TRUE(part->file->write_all_at(0, std::span(&byte, 1)));
  // Less than k_flush_every since the last flush: only its write-back starts.
  part->file->start_write_back(*runtime_, k_flush_every - 1);
  // Without this wait, a count of 0 could just mean that the lane had not got to its work yet.
  ASSERT_TRUE(lane_ran(*part->file));
  EXPECT_EQ(flushes.load(), 0);
  // The byte counts add up across calls: k_flush_every - 1 and now 1 make exactly k_flush_every,
  // so the threshold itself is enough to flush.
  part->file->start_write_back(*runtime_, 1);
  ASSERT_TRUE(flushed(1));

  // A flush on the lane that failed: the next one says so, though its own
  // call succeeds (the system reports a lost write-back only once).
  failing_call = 2;
  part->file->start_write_back(*runtime_, k_flush_every);
  ASSERT_TRUE(flushed(2));
  // The count rises before fdatasync returns, so seeing 2 does not mean the failure has been
  // recorded. The marker on the lane waits until it has.
  ASSERT_TRUE(lane_ran(*part->file));
  // failing_call is still 2, so a later fdatasync succeeds. The EIO seen here can only be the one
  // kept from the lane.
  auto after = part->file->flush();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().code(), EIO);

  // Closed while the lane flushes: the close does not wait, the lock goes
  // at once, and the flush closes the file when it ends.
  auto other = open(Destination::file(dir_ / "b.bin"), 1u << 20, &calls);
  ASSERT_TRUE(other);
  // Stays closed until the test releases it, which freezes the next flush inside fdatasync and
  // gives the close something to overlap with.
  tov::test::Latch held;
  gate = &held;
  // Taken as a base so that the wait below does not depend on how many flushes the first file has
  // used.
  const int before = flushes.load();
  other->file->start_write_back(*runtime_, k_flush_every);
  // The close must come after the flush has entered fdatasync; closing earlier would not test the
  // overlap at all.
  ASSERT_TRUE(flushed(before + 1));
  const fs::path b_part = part_path(dir_ / "b.bin");
  other->file->close();
  auto again = platform::open_part(platform::FileCalls::system(), b_part, platform::Create::existing_only);
  EXPECT_TRUE(again) << "the lock stayed with a closed file";
  // Counts this process's descriptors by the link targets in /proc/self/fd. The kernel gives
  // resolved absolute paths there, so path must have that form to match. A descriptor closed
  // during the walk yields an empty path through ec and is not counted.
  const auto open_fds_at = [&](const fs::path& path) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      count += fs::read_symlink(entry.path(), ec) == path;
    }
    return count;
  };
  EXPECT_EQ(open_fds_at(b_part), 2); // the one opened again and the one being flushed
  held.release();
  // Once the count is down to 1, the held flush has returned and closed its descriptor. The wait
  // also keeps the latch and counters alive for as long as that flush uses them.
  EXPECT_TRUE(tov::test::wait_until([&] { return open_fds_at(b_part) == 1; }));
  // held goes out of scope before gate does, so the pointer is moved back to a latch that lives
  // longer.
  gate = &open_gate;
}

// An exact path is taken as it is, so what waits at its side files' names
// must never be written through, emptied or replaced.
TEST_F(PartFileTest, WhatIsInTheWayOfAnExactPathIsLeftAsItIs) {
  const fs::path target = dir_ / "a.zip";
  const fs::path part = part_path(target);
  const fs::path state = state::state_path(target);
  // at is both the place where the obstacle is planted and the path the error must name. plant
  // also gets the victim, a file elsewhere that a link could lead to; cases without a link to it
  // ignore it.
  struct Case {
    const char* name;
    fs::path at;
    std::function<void(const fs::path& at, const fs::path& victim)> plant;
  };
  const auto link = [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); };
  const Case cases[] = {
      {"link at the part file", part, link},
      {"hard link at the part file", part,
       [](const fs::path& at, const fs::path& victim) { fs::create_hard_link(victim, at); }},
      {"link at the state file", state, link},
      {"dangling link at the state file", state,
       [this](const fs::path& at, const fs::path&) { fs::create_symlink(dir_ / "made-outside", at); }},
      {"someone's file at the state file", state,
       [](const fs::path& at, const fs::path&) { tov::test::write_file(at, "not a state"); }},
      {"a folder at the state file", state,
       [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path victim = dir_ / "victim";
    tov::test::write_file(victim, "precious");
    // Sets mode 0640, so that a change of permissions made through a link would show up as well as
    // a change of content.
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    c.plant(c.at, victim);
    // symlink_status does not follow links, so only true files are read here. For the hard link
    // that is the victim's own "precious"; for links and the folder the string stays empty and is
    // not compared later.
    const std::string planted =
        fs::is_regular_file(fs::symlink_status(c.at)) ? tov::test::read_file(c.at) : "";

    // Calls the function directly with an empty name, which is enough because an exact path
    // carries its own.
    auto result = runtime_->block_on(
        open_part_file(Destination::file(target), "", 100, default_settings(), names_.naming()));
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), EngineError(EngineError::InTheWay{c.at}));
    EXPECT_EQ(result->error().message(),
              "something this download did not make is in the way: " + c.at.string());
    EXPECT_EQ(tov::test::read_file(victim), "precious");
    EXPECT_EQ(fs::status(victim).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Opening a dangling link with permission to create makes the file it points to, so this
    // catches a state file created through the link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "made-outside")));
    if (fs::is_regular_file(fs::symlink_status(c.at))) {
      EXPECT_EQ(tov::test::read_file(c.at), planted);
    }
    // With the obstacle at the state file's name, the part file's own name was free, so any part
    // file found there now came from this failed open. In the other two cases the obstacle sits at
    // that name and has to stay.
    if (c.at != part) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(part))) << "the part file made for the download stays";
    }

    // The claim went with the failure: without the obstacle the path opens.
    fs::remove_all(c.at);
    fs::remove(victim);
    auto freed = open(Destination::file(target), 100);
    ASSERT_TRUE(freed);
    // Clears the part file's name so that the next case meets only its own obstacle.
    freed->file->remove();
  }
}

// Two downloads to one exact path must collide, while two into one folder must get different
// names. The earlier results stay in scope on purpose, as their claims last only as long as they
// do.
TEST_F(PartFileTest, ClaimsAndNamesKeepDownloadsApart) {
  auto first = open(Destination::file(dir_ / "x.zip"), 10);
  ASSERT_TRUE(first);
  auto second = runtime_->block_on(
      open_part_file(Destination::file(dir_ / "x.zip"), "", 10, default_settings(), names_.naming()));
  ASSERT_TRUE(second);
  ASSERT_FALSE(*second);
  EXPECT_EQ(second->error(), EngineError(EngineError::InUse{dir_ / "x.zip"}));

  // No "a.zip" exists on disk while these two are open, only part files. It is the claim held by a
  // that moves b on to "a (1).zip".
  auto a = open(Destination::folder(dir_.path()), 10);
  auto b = open(Destination::folder(dir_.path()), 10);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->target, dir_ / "a.zip");
  EXPECT_EQ(b->target, dir_ / "a (1).zip");
}

// Linux's limits, not Windows': a name of at most 255 bytes once ".tov.part"
// joins it, a path of at most 4095 bytes; the text says which was hit.
TEST_F(PartFileTest, TargetsWithinLinuxLimitsOpenOthersSayWhichLimit) {
  // Folders of 250-byte names up to about 4000 bytes in all.
  fs::path deep = dir_.path();
  // Each round adds 251 bytes, a separator and 250 letters, so the result ends between 3800 and
  // 4050 bytes. That is long enough to reach the path limit with a short name, and short enough to
  // be created.
  while (deep.native().size() < 3800)
    deep /= std::string(250, 'd');
  fs::create_directories(deep);
  // Takes off 9 bytes for ".tov.part" and 1 for the separator. With a folder of 4000 bytes, room
  // is 85, and 4000 + 1 + 85 + 9 gives 4095.
  const std::size_t room = 4095 - 9 - deep.native().size() - 1; // the longest name there
  // The case with room + 1 letters must break the path limit alone. Below 246, that name has at
  // most 246 letters and, with the 9 added, still fits in 255 bytes.
  ASSERT_LT(room, 246u);
  const std::string name_text = "(a name may have at most 255 bytes, and the part file adds 9 to the file's)";
  const std::string path_text = "(a path may have at most 4095 bytes, and the part file adds 9)";
  struct Case {
    const char* name;
    Destination destination;
    std::string error; // empty: it opens
  };
  // Only the folder's name is too long here, 256 bytes against 255, so the error must name the
  // folder and not the file inside it.
  const fs::path long_folder = dir_ / std::string(256, 'f') / "a.zip";
  // Never created on disk, since its path is already past the limit. It is the folder itself that
  // must be refused, before any file name joins it.
  fs::path too_deep = deep;
  while (too_deep.native().size() < 4200)
    too_deep /= std::string(250, 'e');
  const Case cases[] = {
      {"a 255-byte part file name", Destination::file(dir_ / std::string(246, 'n')), ""},
      {"a 256-byte part file name", Destination::file(dir_ / std::string(247, 'n')),
       "the path is too long for Linux: " + (dir_ / std::string(247, 'n')).string() + " " + name_text},
      {"a 300-character path", Destination::file(dir_ / std::string(150, 'a') / std::string(150, 'b')), ""},
      {"a part file path of 4095 bytes", Destination::file(deep / std::string(room, 'p')), ""},
      {"a part file path of 4096 bytes", Destination::file(deep / std::string(room + 1, 'p')),
       "the path is too long for Linux: " + (deep / std::string(room + 1, 'p')).string() + " " + path_text},
      {"a folder name over 255 bytes", Destination::file(long_folder),
       "the path is too long for Linux: " + long_folder.parent_path().string() + " " + name_text},
      {"a folder path over 4095 bytes", Destination::folder(too_deep),
       "the path is too long for Linux: " + too_deep.string() + " " + path_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result =
        runtime_->block_on(open_part_file(c.destination, "a.zip", 1, default_settings(), names_.naming()));
    ASSERT_TRUE(result);
    if (c.error.empty()) {
      EXPECT_TRUE(*result) << result->error().message();
      continue;
    }
    ASSERT_FALSE(*result);
    // Both the kind and the whole text are checked, because one kind covers two limits and only
    // the text tells them apart.
    EXPECT_TRUE(result->error().is<EngineError::PathTooLong>());
    EXPECT_EQ(result->error().message(), c.error);
  }
  // The text is six bytes in UTF-8. The first character needs a surrogate pair and the second,
  // U+00E9, a single unit, so the length is 2 + 1 = 3.
  EXPECT_EQ(utf16_length("\xf0\x9f\x98\x80\xc3\xa9"), 3u); // U+1F600 counts two
}

// A folder that cannot be made says why: a file in its way, by name.
TEST_F(PartFileTest, AFolderThatCannotBeMadeSaysWhatIsInTheWay) {
  tov::test::write_file(dir_ / "plain", "x");
  const std::string plain = (dir_ / "plain").string();
  struct Case {
    const char* name;
    Destination destination;
    std::string text;
  };
  // The text names two paths: the folder that was wanted and the existing file that blocks it.
  // They differ when the block is further up, as in "plain/a" blocked by "plain", and are the same
  // when the folder itself is the file.
  const Case cases[] = {
      {"a file where a parent folder must be", Destination::folder(dir_ / "plain" / "sub"),
       "the folder " + plain + "/sub is not available (" + plain + " is a file, not a folder)"},
      {"the folder itself is a file", Destination::folder(dir_ / "plain"),
       "the folder " + plain + " is not available (" + plain + " is a file, not a folder)"},
      {"an exact path under a file", Destination::file(dir_ / "plain" / "a" / "x.zip"),
       "the folder " + plain + "/a is not available (" + plain + " is a file, not a folder)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result =
        runtime_->block_on(open_part_file(c.destination, "a.zip", 1, default_settings(), names_.naming()));
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().is<EngineError::DestinationUnavailable>());
    EXPECT_EQ(result->error().message(), c.text);
  }
}

// The system reads a path only up to a NUL: a folder holding one is refused
// before anything is made at the part before it.
TEST_F(PartFileTest, AFolderWithANulIsRefusedAndNothingIsMade) {
  // The explicit length of 2 keeps the NUL and the "y" after it. Built from the bare literal, the
  // string would end at the NUL and the path would be a plain "d".
  const fs::path cut((dir_ / "d").native() + std::string("\0y", 2));
  for (auto destination : {Destination::folder(cut), Destination::file(cut / "a.zip")}) {
    auto result =
        runtime_->block_on(open_part_file(destination, "a.zip", 1, default_settings(), names_.naming()));
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().is<EngineError::DestinationUnavailable>()) << result->error().message();
    // "d" is where a system call given the whole path would have ended up, since it stops reading
    // at the NUL.
    EXPECT_FALSE(fs::exists(dir_ / "d"));
  }
}

// A refused file names the file, whichever step of the part file failed.
TEST_F(PartFileTest, APermissionErrorNamesThePartFile) {
  // Selects the one file call that fails; the steps before it really happen, so the cases stop at
  // different stages of making the file.
  enum class Step { create, size, reserve };
  struct Case {
    const char* name;
    Step step;
    std::string text;
  };
  const std::string part = part_path(dir_ / "x.zip").string();
  const Case cases[] = {
      {"creating it", Step::create, "disk: open " + part + ": Permission denied (os error 13)"},
      {"sizing it", Step::size, "disk: ftruncate " + part + ": Permission denied (os error 13)"},
      {"reserving its room", Step::reserve, "disk: fallocate " + part + ": Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FileCalls calls = platform::FileCalls::system();
    // Takes any arguments, so the same lambda fits all three calls despite their different
    // signatures. It sets errno itself, as the code under test reads the reason from there.
    auto refuse = [](auto...) {
      errno = EACCES;
      return -1;
    };
    if (c.step == Step::create)
      calls.open = refuse;
    else if (c.step == Step::size)
      calls.ftruncate = refuse;
    else
      calls.allocate = refuse;
    auto result = runtime_->block_on(open_part_file(Destination::file(dir_ / "x.zip"), "", 10,
                                                    default_settings(), names_.naming(), &calls));
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().message(), c.text);
    // In the sizing and reserving cases the file had really been created, so its absence shows
    // that the failed open removed it. The next case also needs the name to be free.
    EXPECT_FALSE(fs::exists(part)) << "a part file nothing can resume was left";
  }
}

// One errno and the engine error it must become; name only labels the test.
struct ErrnoCase {
  const char* name;
  int code;
  EngineError expected;
};

// Follows each errno along four routes: the mapping function alone, a failed write, failed sizing
// and failed reservation. All must arrive at the same kind of error.
class DiskErrors : public testing::TestWithParam<ErrnoCase> {};

TEST_P(DiskErrors, WritesAndSizingMapToTheDiskKinds) {
  int code = GetParam().code;
  // Built with the call name "write" because the error for the plain EIO case carries the original
  // error, and its expected value was made with the same name.
  EXPECT_EQ(disk::engine_io_error(Error::from_errno(code, "write")), GetParam().expected);

  // Through the file calls: a write that fails with the errno.
  tov::test::TempDir dir;
  platform::FileCalls calls = platform::FileCalls::system();
  calls.pwrite = [code](int, const void*, std::size_t, off_t) -> ssize_t {
    errno = code;
    return -1;
  };
  calls.ftruncate = [code](int, off_t) {
    errno = code;
    return -1;
  };
  // Opened with the real calls, so the file exists and only the later write through the replaced
  // pwrite can fail.
  auto fd = platform::open_part(platform::FileCalls::system(), dir / "p", platform::Create::new_only);
  ASSERT_TRUE(fd);
  PartFileHandle file(std::move(*fd), dir / "p", calls);
  std::uint8_t byte = 1;
  auto written = file.write_all_at(0, std::span(&byte, 1));
  ASSERT_FALSE(written);
  // The handle reports the plain system error; turning it into an engine error is a separate step,
  // done here by the test.
  EXPECT_EQ(disk::engine_io_error(written.error()), GetParam().expected);

  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  FakeNaming names;
  auto sized = (*runtime)->block_on(
      open_part_file(Destination::file(dir / "s.zip"), "", 10, default_settings(), names.naming(), &calls));
  ASSERT_TRUE(sized);
  ASSERT_FALSE(*sized);
  // Sizing fails in ftruncate: the same kind, the call's name differs.
  EXPECT_EQ(sized->error().value().index(), GetParam().expected.value().index());
  EXPECT_FALSE(fs::exists(part_path(dir / "s.zip"))) << "a part file nothing can resume was left";
  // Only the Io kind carries an errno to compare. DiskFull and DriveGone skip this check, as
  // get_if gives null for them.
  if (const auto* io = sized->error().get_if<EngineError::Io>()) {
    EXPECT_EQ(io->error->code(), code);
  }

  // The size is taken, but its room cannot be reserved: a full drive says
  // so before the first byte arrives.
  platform::FileCalls reserving = platform::FileCalls::system();
  reserving.allocate = [code](int, off_t, off_t) {
    errno = code;
    return -1;
  };
  auto reserved = (*runtime)->block_on(open_part_file(Destination::file(dir / "r.zip"), "", 10,
                                                      default_settings(), names.naming(), &reserving));
  ASSERT_TRUE(reserved);
  ASSERT_FALSE(*reserved);
  EXPECT_EQ(reserved->error().value().index(), GetParam().expected.value().index());
  EXPECT_FALSE(fs::exists(part_path(dir / "r.zip"))) << "a part file nothing can resume was left";
}

// ENOSPC and EDQUOT both mean a full disk, and ENODEV, ESTALE and ENOTCONN a lost drive. EIO
// stands for the rest, which keep their errno inside Io.
INSTANTIATE_TEST_SUITE_P(Cases, DiskErrors,
                         testing::Values(ErrnoCase{"no_space", ENOSPC, EngineError::DiskFull{}},
                                         ErrnoCase{"quota", EDQUOT, EngineError::DiskFull{}},
                                         ErrnoCase{"device_gone", ENODEV, EngineError::DriveGone{}},
                                         ErrnoCase{"stale_share", ESTALE, EngineError::DriveGone{}},
                                         ErrnoCase{"fuse_gone", ENOTCONN, EngineError::DriveGone{}},
                                         ErrnoCase{"other", EIO,
                                                   EngineError::io(Error::from_errno(EIO, "write"))}),
                         [](const auto& info) { return info.param.name; });

// Adds ready(), which builds the state a finished transfer leaves behind, and a JobShared that is
// not bound to a strand, so these tests can call finish_file straight from the test thread.
class FinishTest : public PartFileTest {
protected:
  // A part file holding `content`, with a state file beside it unless the
  // download is one that cannot be resumed.
  PartFile ready(const fs::path& target, const std::string& content, std::uint64_t size,
                 bool resumable = true) {
    auto part = open(Destination::file(target), size);
    EXPECT_TRUE(part);
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    EXPECT_TRUE(part->file->write_all_at(0, bytes));
    // Leaves before the state file is saved, so finish_file meets a part file with no saved state
    // beside it.
    if (!resumable)
      return std::move(*part);
    auto address = url::Url::parse("https://example.com/a.zip").value();
    EXPECT_TRUE(part->state_file->save(state::ResumeState{
        .url = address, .final_url = address, .dest = target, .size = size, .segments = {{0, 0, size}}}));
    // Moves the part out instead of copying it, so the caller's PartFile is the only holder of the
    // file, as the finish requires.
    return std::move(*part);
  }

  JobShared shared_{*url::Url::parse("https://example.com/a.zip")};
};

// The part file is made 20 bytes long with 11 written, and the finish is told the real length is
// 5. The file must be cut to "hello" before it appears under its final name.
TEST_F(FinishTest, RenamesCutsAndDeletesTheStateFile) {
  PartFile part = ready(dir_ / "a.zip", "hello world", 20);
  // The file pointer is moved in, which leaves no holder outside the call. Passing a copy would be
  // refused as still in use.
  auto done = finish_file(shared_, std::move(part.file), *part.state_file, part.target, 5, std::nullopt,
                          names_.naming());
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->path, dir_ / "a.zip");
  EXPECT_EQ(tov::test::read_file(dir_ / "a.zip"), "hello");
  EXPECT_FALSE(fs::exists(part_path(dir_ / "a.zip")));
  EXPECT_FALSE(fs::exists(state::state_path(dir_ / "a.zip")));
  EXPECT_EQ(job_snapshot(shared_)->status, k_finishing);
}

// A job's finishing runs on the blocking pool while its status belongs to
// the job's strand: the status must be set there (a set from the pool trips
// the owner check, and races with the publication of the snapshot).
TEST_F(FinishTest, OnAJobsStrandTheFinishingStatusIsSetOnTheStrand) {
  PartFile part = ready(dir_ / "a.zip", "hello world", 11);
  auto job = bound_job_shared(*runtime_, *url::Url::parse("https://example.com/a.zip"));
  // Everything arrives as a parameter, because a coroutine's frame keeps its parameters but not a
  // lambda's captures, which could be gone when it resumes.
  auto finish = [](std::shared_ptr<JobShared> shared, PartFile held, Naming naming) -> Task<JobOutcome> {
    // The lambda is mutable so that file can be moved on to finish_file. In a const lambda the
    // move would turn into a copy, and the second holder would make the finish fail.
    auto blocking = [shared, file = std::move(held.file), state = held.state_file, target = held.target,
                     naming]() mutable {
      return finish_file(*shared, std::move(file), *state, target, 11, std::nullopt, naming);
    };
    // held stays in the coroutine's frame during the wait, so its claim on the target lasts until
    // the finish on the pool is over.
    JobOutcome done = co_await run_blocking(std::move(blocking));
    // Back on the strand, the status set during the finish is already seen.
    EXPECT_EQ(shared->state().status, k_finishing);
    co_return done;
  };
  auto done = spawn_on(*runtime_, job->executor(), finish(job, std::move(part), names_.naming())).join();
  // The first check is for the joined task, the second for the outcome it returned.
  ASSERT_TRUE(done && *done);
  EXPECT_EQ(tov::test::read_file(dir_ / "a.zip"), "hello world");
  EXPECT_EQ(job_snapshot(*job)->status, k_finishing);
}

TEST_F(FinishTest, AFileAlreadyAtTheTargetStays) {
  PartFile part = ready(dir_ / "a.zip", "new", 3);
  // Written only after the part file was opened, so it is the finish, not the open, that has to
  // deal with it.
  tov::test::write_file(dir_ / "a.zip", "theirs");
  auto done = finish_file(shared_, std::move(part.file), *part.state_file, part.target, 3, std::nullopt,
                          names_.naming());
  ASSERT_TRUE(done);
  EXPECT_EQ(done->path, dir_ / "a (1).zip");
  EXPECT_EQ(tov::test::read_file(dir_ / "a.zip"), "theirs");
  EXPECT_EQ(tov::test::read_file(dir_ / "a (1).zip"), "new");
}

// A download done again from the start takes the place of its own earlier
// copy, known by its identity; any other file at the target stays.
TEST_F(FinishTest, OnlyTheDownloadsOwnEarlierCopyIsReplaced) {
  const struct {
    const char* folder;
    bool same_file; // the identity handed in is the file's at the target
    bool replaced;
  } cases[] = {
      {"own", true, true},     // its own earlier copy
      {"other", false, false}, // another file put there since
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = dir_ / c.folder;
    fs::create_directories(folder);
    tov::test::write_file(folder / "a.zip", "earlier");
    // The identity is recorded while "earlier" is still at the target, and finish_file later
    // compares it with whatever is there.
    auto earlier = i18n::regular_file_at(folder / "a.zip");
    ASSERT_TRUE(earlier);
    if (!c.same_file) {
      // Made beside it first, so that it cannot take the freed inode.
      tov::test::write_file(folder / "keep.tmp", "theirs");
      // The rename puts a different file under the same name, so the path still matches but the
      // identity taken above does not.
      fs::rename(folder / "keep.tmp", folder / "a.zip");
    }
    PartFile part = ready(folder / "a.zip", "new", 3);
    auto done = finish_file(shared_, std::move(part.file), *part.state_file, part.target, 3, std::nullopt,
                            names_.naming(), platform::FileCalls::system(), earlier);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(done->path, c.replaced ? folder / "a.zip" : folder / "a (1).zip");
    EXPECT_EQ(tov::test::read_file(folder / "a.zip"), c.replaced ? "new" : "theirs");
    EXPECT_EQ(fs::exists(folder / "a (1).zip"), !c.replaced);
    EXPECT_FALSE(fs::exists(part_path(folder / "a.zip")));
  }
}

TEST_F(FinishTest, AFileAppearingBetweenCheckAndRenameIsNotReplaced) {
  PartFile part = ready(dir_ / "a.zip", "new", 3);
  platform::FileCalls calls = platform::FileCalls::system();
  bool raced = false;
  // Writes the rival file on the first call only, just before the real rename, which is after any
  // check for an existing target. The kernel then refuses to replace it, and the finish must look
  // for another name; the second call goes through undisturbed.
  calls.rename_noreplace = [&](const char* from, const char* to) {
    if (!raced) {
      raced = true; // another program writes the target right now
      tov::test::write_file(to, "theirs");
    }
    return platform::FileCalls::system().rename_noreplace(from, to);
  };
  auto done = finish_file(shared_, std::move(part.file), *part.state_file, part.target, 3, std::nullopt,
                          names_.naming(), calls);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->path, dir_ / "a (1).zip");
  EXPECT_EQ(tov::test::read_file(dir_ / "a.zip"), "theirs");
  EXPECT_EQ(tov::test::read_file(dir_ / "a (1).zip"), "new");
}

TEST_F(FinishTest, AnotherHolderOfThePartFileRefusesTheFinish) {
  PartFile part = ready(dir_ / "a.zip", "x", 1);
  // A second pointer to the same file stands for a writer that has not let go yet.
  auto other = part.file;
  auto done =
      finish_file(shared_, part.file, *part.state_file, part.target, 1, std::nullopt, names_.naming());
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "disk: part file still in use");
  // The refusal comes before anything is renamed or deleted, so the part and state files both
  // remain and the download can still be resumed.
  EXPECT_TRUE(fs::exists(part_path(dir_ / "a.zip")));
  EXPECT_TRUE(fs::exists(state::state_path(dir_ / "a.zip")));
}

TEST_F(FinishTest, ABusyRenameIsTriedAgainThenGivenUp) {
  // With 3, calls 1 to 3 fail and the fourth succeeds. With 100 the rename never gets through, and
  // the finish stops after its eighth call.
  for (int busy_for : {3, 100}) {
    fs::path target = dir_ / ("b" + std::to_string(busy_for));
    PartFile part = ready(target, "x", 1);
    platform::FileCalls calls = platform::FileCalls::system();
    int attempts = 0;
    calls.rename_noreplace = [&](const char* from, const char* to) {
      if (++attempts <= busy_for) {
        errno = EBUSY;
        return -1;
      }
      return platform::FileCalls::system().rename_noreplace(from, to);
    };
    auto done = finish_file(shared_, std::move(part.file), *part.state_file, target, 1, std::nullopt,
                            names_.naming(), calls);
    if (busy_for == 3) {
      ASSERT_TRUE(done);
      EXPECT_EQ(attempts, 4);
    } else {
      ASSERT_FALSE(done);
      // EBUSY has no kind of its own, so after the last try it arrives as a plain Io error.
      EXPECT_TRUE(done.error().is<EngineError::Io>());
      EXPECT_EQ(attempts, 8);
      EXPECT_TRUE(fs::exists(part_path(target))); // kept for a resume
    }
  }
}

TEST_F(FinishTest, ThePartFileStaysHeldUntilItsStateFileIsGone) {
  PartFile part = ready(dir_ / "a.zip", "x", 1);
  platform::FileCalls calls = platform::FileCalls::system();
  // Stays empty if the rename is never reached. Comparing it with EWOULDBLOCK then fails, so the
  // test cannot pass without the probe having run.
  std::optional<int> other_open; // what another process opening the part file meets meanwhile
  calls.rename_noreplace = [&](const char* from, const char* to) {
    // Opens the part file again at the moment of the rename. The lock must still be held then,
    // even against a second open from this same process, so that nobody can take the file up while
    // its state file still exists.
    auto opened = platform::open_part(platform::FileCalls::system(), from, platform::Create::existing_only);
    other_open = opened ? 0 : opened.error().code();
    return platform::FileCalls::system().rename_noreplace(from, to);
  };
  auto done = finish_file(shared_, std::move(part.file), *part.state_file, part.target, 1, std::nullopt,
                          names_.naming(), calls);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(other_open, EWOULDBLOCK);
  EXPECT_FALSE(fs::exists(state::state_path(dir_ / "a.zip")));
}

TEST_F(FinishTest, AFailedFinishKeepsThePairOrLeavesNothing) {
  // With a saved state the part file can be continued, so both files must survive the failure.
  // Without one the part file is of no use, so both names must be empty afterwards.
  for (bool resumable : {true, false}) {
    SCOPED_TRACE(resumable ? "resumable" : "one stream");
    const fs::path target = dir_ / (resumable ? "r.bin" : "s.bin");
    PartFile part = ready(target, "x", 1, resumable);
    platform::FileCalls calls = platform::FileCalls::system();
    calls.rename_noreplace = [](const char*, const char*) { return errno = EIO, -1; };
    auto done = finish_file(shared_, std::move(part.file), *part.state_file, target, 1, std::nullopt,
                            names_.naming(), calls);
    ASSERT_FALSE(done);
    // The error also carries the target, so the path shown is the one the user asked for, not the
    // part file's.
    EXPECT_EQ(done.error(), disk::engine_io_error(Error::from_errno(EIO, "rename"), target));
    EXPECT_EQ(fs::exists(part_path(target)), resumable);
    EXPECT_EQ(fs::exists(state::state_path(target)), resumable);
  }
}

TEST(DiskInfo, AQueryThatHangsIsGivenUp) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  // Shared with the lambda, because the query goes on after the answer has been given up and needs
  // the latch until it wakes.
  auto release = std::make_shared<tov::test::Latch>();
  disk::detail::SpaceQuery hangs = [release](const fs::path&) -> std::optional<disk::DiskInfo> {
    release->wait();
    return disk::DiskInfo{"ext4", 1};
  };
  // The query blocks until the latch opens below, so only the 50 ms limit can end this call.
  auto answer = (*runtime)->block_on(
      disk::detail::disk_info(std::move(hangs), "/", std::chrono::milliseconds(50), CancelToken{}));
  // Lets the abandoned query return, so its thread is not left blocked when the runtime is
  // destroyed at the end of the test.
  release->release();
  ASSERT_TRUE(answer);
  // The task itself ended normally, as the outer check shows; it is the inner answer that is
  // empty, so a timeout reads as unknown rather than as an error.
  EXPECT_FALSE(*answer);

  disk::detail::SpaceQuery quick = [](const fs::path&) -> std::optional<disk::DiskInfo> {
    return disk::DiskInfo{"vfat", 42};
  };
  auto quick_answer = (*runtime)->block_on(
      disk::detail::disk_info(std::move(quick), "/", std::chrono::seconds(5), CancelToken{}));
  ASSERT_TRUE(quick_answer && *quick_answer);
  // The extra parentheses keep the comma inside the braces from being read as a separator between
  // macro arguments.
  EXPECT_EQ(**quick_answer, (disk::DiskInfo{"vfat", 42}));
}

} // namespace
} // namespace tov::download
