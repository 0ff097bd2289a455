// The external archiver: how its failures read, that its password travels
// on standard input only, and that its output is checked like members.

// Cases are tables of aggregates that leave later fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include "archive_maker.hpp"
#include "extract/external.hpp"
#include "extract/extract.hpp"

namespace tov::extract {
namespace {

namespace fs = std::filesystem;

// Exercises the path that hands an archive to a 7-Zip program: first the failure classifier alone,
// then whole runs through extract_archive. The fixture gives each test a temporary folder with
// source files and an options builder that names the real 7zz. A test either packs a real archive
// with 7zz, or writes little more than the 7z signature and swaps in a shell script or a missing
// path as the program. Outcomes are judged by the error, the skipped list and what ends up in the
// out folder.
TEST(SevenZipFailures, AreClassifiedByTheirWords) {
  // Matching ignores case, and password words win over volume words: the row with both gives
  // NeedsPassword. With no known words the first non-blank line is kept, trimmed and lower-cased,
  // so "\n  \n  Headers Error  \nmore" becomes "headers error"; empty text gets a fixed message.
  struct {
    const char* err;
    // Picks between the two password errors: true gives WrongPassword, false gives NeedsPassword.
    bool password;
    // The volume number is not taken from the program's words: a message naming a.7z.002 still
    // expects volume_missing(0).
    ExtractError expected;
  } cases[] = {
      {"ERROR: Wrong password : a.txt", true, ExtractError::of(ExtractErrorKind::WrongPassword)},
      {"Cannot open ENCRYPTED archive", false, ExtractError::of(ExtractErrorKind::NeedsPassword)},
      {"Missing volume : a.7z.002", false, ExtractError::volume_missing(0)},
      {"Unexpected end of archive", true, ExtractError::volume_missing(0)},
      {"wrong password and missing volume", false, ExtractError::of(ExtractErrorKind::NeedsPassword)},
      {"\n  \n  Headers Error  \nmore", false, ExtractError::damaged("headers error")},
      {"", false, ExtractError::damaged("7-Zip failed")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(external::classify_failure(c.err, c.password), c.expected) << c.err;
}

class External : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(dir_ / "src/d");
    tov::test::write_file(dir_ / "src/a.txt", "alpha");
    // 2,097,152 bytes of one letter: over the 1 MiB limit some tests set and far under the 64 MiB
    // one, while the packed archive stays tiny.
    tov::test::write_file(dir_ / "src/d/big.bin", std::string(2 << 20, 'b'));
  }
  ExtractOptions options(std::uint64_t size_limit) {
    ExtractOptions o;
    o.destination = dir_ / "out";
    o.seven_zip = "7zz";
    o.size_limit = size_limit;
    o.subfolder = 2;
    return o;
  }
  tov::test::TempDir dir_;
};

// A recording stand-in for 7-Zip: a real program that writes down its
// arguments and what it was given on standard input.
TEST_F(External, PasswordGoesOnStandardInputNeverOnTheCommandLine) {
  auto fake = dir_ / "fake7z";
  // The script appends to files named after its own path, so several runs add up in one record.
  // Its cat returns only at end of input, so a caller that kept standard input open would hang
  // here.
  tov::test::write_file(fake,
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\ncat >> \"$0.stdin\"\nexit 0\n");
  fs::permissions(fake, fs::perms::owner_all);
  // The length 6 is given because the signature is raw bytes, not text. The script never opens the
  // archive, so nothing behind the signature has to be valid.
  tov::test::write_file(dir_ / "a.7z", std::string("7z\xBC\xAF\x27\x1C", 6) + std::string(100, '\0'));
  auto o = options(1 << 20);
  o.seven_zip = fake;
  o.password = "pa55 word";
  ASSERT_TRUE(extract_archive(dir_ / "a.7z", o));
  auto args = tov::test::read_file(dir_ / "fake7z.args");
  EXPECT_EQ(args.find("pa55"), std::string::npos) << args;
  EXPECT_NE(args.find("l\n"), std::string::npos) << "listed first";
  EXPECT_NE(args.find("x\n"), std::string::npos);
  // Two lines because the program runs twice, once to list and once to extract, and each run is
  // given the password followed by a line feed.
  EXPECT_EQ(tov::test::read_file(dir_ / "fake7z.stdin"), "pa55 word\npa55 word\n");
}

TEST_F(External, ListingRefusesWhatWouldPassTheLimits) {
  ASSERT_EQ(test::run("7zz", {"a", "-bso0", "-t7z", (dir_ / "a.7z").string(), (dir_ / "src/a.txt").string(),
                              (dir_ / "src/d").string()}),
            0);
  // The sources total 2,097,157 bytes against a limit of 1,048,576, so the size alone ends this
  // run.
  auto small = extract_archive(dir_ / "a.7z", options(1 << 20));
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().kind, ExtractErrorKind::TooBig);
  // The size limit is raised out of the way so that only the entry count can fail: a.txt, d and
  // d/big.bin make three against a limit of 2.
  auto few = options(64 << 20);
  few.entry_limit = 2;
  auto many = extract_archive(dir_ / "a.7z", few);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().kind, ExtractErrorKind::TooManyEntries);
  EXPECT_TRUE(test::names_in(dir_ / "out").empty());
}

TEST_F(External, StopRequestEndsTheArchiver) {
  auto fake = dir_ / "slow7z";
  // With exec, sleep takes over the shell's process, so ending the program leaves no child running
  // behind it.
  tov::test::write_file(fake, "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(fake, fs::perms::owner_all);
  tov::test::write_file(dir_ / "a.7z", std::string("7z\xBC\xAF\x27\x1C", 6) + std::string(100, '\0'));
  auto o = options(1 << 20);
  o.seven_zip = fake;
  // Raised before the run starts, so the test needs no second thread. If the flag were ignored,
  // the script would end normally after 30 seconds and the error would not be Stopped.
  o.cancel->store(true);
  auto stopped = extract_archive(dir_ / "a.7z", o);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, ExtractErrorKind::Stopped);
}

TEST_F(External, MissingProgramIsAnIoErrorAndNoneIsNeedsSevenZip) {
  tov::test::write_file(dir_ / "a.7z", std::string("7z\xBC\xAF\x27\x1C", 6) + std::string(100, '\0'));
  auto o = options(1 << 20);
  o.seven_zip = dir_ / "no-such-7z";
  EXPECT_EQ(extract_archive(dir_ / "a.7z", o).error().kind, ExtractErrorKind::Io);
  // No program set at all is a different error from a program that cannot be started.
  o.seven_zip.reset();
  EXPECT_EQ(extract_archive(dir_ / "a.7z", o).error().kind, ExtractErrorKind::NeedsSevenZip);
  EXPECT_TRUE(test::names_in(dir_ / "out").empty());
}

TEST_F(External, MissingMiddleVolumeIsFoundBeforeTheArchiverRuns) {
  tov::test::write_file(dir_ / "p.7z.001", std::string("7z\xBC\xAF\x27\x1C", 6));
  tov::test::write_file(dir_ / "p.7z.003", "x");
  auto o = options(1 << 20);
  // A program that cannot start would give Io, as the test above shows. Getting volume_missing(2)
  // instead proves that the gap between .001 and .003 is found first.
  o.seven_zip = dir_ / "no-such-7z";
  EXPECT_EQ(extract_archive(dir_ / "p.7z.001", o).error(), ExtractError::volume_missing(2));
}

TEST_F(External, LinksInTheOutputAreDeletedAndListed) {
  fs::create_directory_symlink(dir_ / "src/d", dir_ / "src/link");
  // The -snl switch stores the link as a link; without it 7zz would pack the contents of the
  // folder it points to.
  ASSERT_EQ(test::run("7zz", {"a", "-bso0", "-snl", "-t7z", (dir_ / "l.7z").string(),
                              (dir_ / "src/a.txt").string(), (dir_ / "src/link").string()}),
            0);
  auto result = extract_archive(dir_ / "l.7z", options(64 << 20));
  ASSERT_TRUE(result) << result.error().message_text();
  EXPECT_EQ(result->skipped, (std::vector<SkippedEntry>{{"link", "link"}}));
  EXPECT_EQ(test::names_in(dir_ / "out"), std::vector<std::string>{"a.txt"});
  // Deleting the extracted link must remove the link itself and not follow it into src/d.
  EXPECT_TRUE(fs::exists(dir_ / "src/d/big.bin")) << "the link's target is untouched";
}

// A link pointing outside the folder is refused by the archiver itself; the
// run goes on as zip and tar runs do: the rest extracted, the link listed.
TEST_F(External, DangerousLinkIsSkippedAndTheRestExtracted) {
  // The target does not have to exist: a symbolic link is only a stored path, and -snl packs it as
  // such.
  fs::create_symlink("../../../outside/secret", dir_ / "src/bad");
  ASSERT_EQ(test::run("7zz", {"a", "-bso0", "-snl", "-t7z", (dir_ / "bad.7z").string(),
                              (dir_ / "src/a.txt").string(), (dir_ / "src/bad").string()}),
            0);
  auto result = extract_archive(dir_ / "bad.7z", options(64 << 20));
  ASSERT_TRUE(result) << result.error().message_text();
  EXPECT_EQ(result->skipped, (std::vector<SkippedEntry>{{"bad", "link"}}));
  EXPECT_EQ(test::names_in(dir_ / "out"), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(tov::test::read_file(dir_ / "out/a.txt"), "alpha");
}

} // namespace
} // namespace tov::extract
