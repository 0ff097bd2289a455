// Every format we read, made by real programs (7-Zip, tar) or libarchive's
// writer from one folder of files, must come back byte for byte.

// Cases are tables of aggregates that leave later fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <climits>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "archive_maker.hpp"
#include "extract/beneath.hpp"
#include "extract/extract.hpp"
#include "extract/walk.hpp"
#include "support/random_bytes.hpp"

namespace tov::extract {
namespace {

namespace fs = std::filesystem;
using test::files_below;
using test::run;

// Packs one folder of four files in each format of a table, extracts it with extract_archive and
// compares the two trees. Each row brings a maker that runs 7zz or tar, the fixture builds the
// source folder, and a single test body serves all rows. Two further tests cover what the table
// cannot: lone gzip and xz files, whose output name comes from the archive's name, and member
// paths too long for one system call, which are checked through folder descriptors.
struct FormatCase {
  const char* label;
  const char* archive; // the file that starts the extraction
  // Takes the source first and the archive second, the reverse of seven_zip and gnu_tar. Both are
  // paths, so the compiler does not notice a swap. Returns the program's exit status, which the
  // test requires to be 0.
  std::function<int(const fs::path& source, const fs::path& archive)> make;
  std::optional<std::string> password;
};

// Adds each top-level entry by its full path. 7zz stores such an entry under its last component,
// so members are named "a.txt" and "dir/..." with no "source/" in front, and the extracted tree
// can be compared directly.
int seven_zip(const fs::path& archive, const fs::path& source, std::vector<std::string> switches) {
  std::vector<std::string> args{"a", "-bso0", "-bsp0"};
  args.insert(args.end(), switches.begin(), switches.end());
  args.push_back(archive.string());
  for (const auto& entry : test::names_in(source))
    args.push_back((source / entry).string());
  return run("7zz", args);
}

// The mode must come right before the archive path, because the f that ends it takes the next
// argument as the file name. -C then makes the entry names relative to the source folder.
int gnu_tar(const fs::path& archive, const fs::path& source, const char* mode) {
  std::vector<std::string> args{mode, archive.string(), "-C", source.string()};
  // Entries are named one by one instead of as ".", so members carry no "./" prefix.
  for (const auto& entry : test::names_in(source))
    args.push_back(entry);
  return run("tar", args);
}

const FormatCase k_formats[] = {
    {"zip_stored",
     "a.zip",
     [](auto& s, auto& a) {
       return seven_zip(a, s, {"-tzip", "-mx0"});
     },
     {}},
    {"zip_deflate",
     "a.zip",
     [](auto& s, auto& a) {
       return seven_zip(a, s, {"-tzip", "-mx5"});
     },
     {}},
    {"zip_zipcrypto", "a.zip",
     [](auto& s, auto& a) {
       // The password is glued to -p and must equal the one in the row's last field, which is what
       // the extraction is given.
       return seven_zip(a, s, {"-tzip", "-mem=ZipCrypto", "-pS3cret"});
     },
     "S3cret"},
    {"zip_aes256", "a.zip",
     [](auto& s, auto& a) {
       return seven_zip(a, s, {"-tzip", "-mem=AES256", "-pS3cret"});
     },
     "S3cret"},
    {"zip_volume_set",
     "a.zip.001",
     [](auto& s, auto& a) {
       // 7zz adds .001 itself, so it is given a.zip while the row's archive is a.zip.001. Stored
       // without compression, the 370,006 bytes of content need four volumes of 102,400 bytes.
       return seven_zip(a.parent_path() / "a.zip", s, {"-tzip", "-mx0", "-v100k"});
     },
     {}},
    {"zip_deflate64",
     "a.zip",
     [](auto& s, auto& a) {
       return seven_zip(a, s, {"-tzip", "-mm=Deflate64"});
     },
     {}},
    {"tar", "a.tar", [](auto& s, auto& a) { return gnu_tar(a, s, "-cf"); }, {}},
    {"tar_gz", "a.tar.gz", [](auto& s, auto& a) { return gnu_tar(a, s, "-czf"); }, {}},
    {"tar_xz", "a.tar.xz", [](auto& s, auto& a) { return gnu_tar(a, s, "-cJf"); }, {}},
    {"seven_zip", "a.7z", [](auto& s, auto& a) { return seven_zip(a, s, {"-t7z"}); }, {}},
    {"seven_zip_password", "a.7z",
     [](auto& s, auto& a) {
       // -mhe=on encrypts the headers as well, so even the member names cannot be listed without
       // the password.
       return seven_zip(a, s, {"-t7z", "-mhe=on", "-pS3cret"});
     },
     "S3cret"},
    {"seven_zip_volume_set",
     "a.7z.001",
     [](auto& s, auto& a) {
       // The text files shrink to almost nothing, but the 300,000 random bytes do not, so the set
       // still spans several volumes.
       return seven_zip(a.parent_path() / "a.7z", s, {"-t7z", "-v100k"});
     },
     {}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace.
// Without it a failing case is printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.label;
}

class Formats : public ::testing::TestWithParam<FormatCase> {
protected:
  void SetUp() override {
    fs::create_directories(dir_ / "source/dir/sub");
    fs::create_directories(dir_ / "archives");
    tov::test::write_file(dir_ / "source/a.txt", "alpha\n");
    // Larger than one 256 KiB copy block, and not compressible.
    tov::test::write_file(dir_ / "source/dir/b.bin", tov::test::random_bytes(300'000, 7));
    tov::test::write_file(dir_ / "source/dir/sub/c.txt", std::string(70'000, 'c'));
    // A member without data must still be created, counted and reported.
    tov::test::write_file(dir_ / "source/dir/sub/empty", "");
  }
  tov::test::TempDir dir_;
};

TEST_P(Formats, ExtractsEveryFileByteForByte) {
  const auto& c = GetParam();
  auto archive = dir_ / "archives" / c.archive;
  ASSERT_EQ(c.make(dir_ / "source", archive), 0) << "could not make the archive";
  ExtractOptions options;
  options.destination = dir_ / "out";
  options.password = c.password;
  options.seven_zip = "7zz";
  options.size_limit = 1 << 30;
  options.subfolder = 2;
  std::vector<fs::path> hooked;
  // The hook must fire once for each extracted file; the count is compared below.
  options.on_file = [&](const fs::path& p) { hooked.push_back(p); };

  auto result = extract_archive(archive, options);

  ASSERT_TRUE(result) << result.error().message_text();
  EXPECT_EQ(files_below(dir_ / "out"), files_below(dir_ / "source"));
  // Only files count: a.txt, b.bin, c.txt and empty. The folders dir and dir/sub are not included.
  EXPECT_EQ(result->files, 4u);
  EXPECT_EQ(hooked.size(), 4u);
  EXPECT_TRUE(result->skipped.empty());
  EXPECT_EQ(test::names_in(dir_ / "out"), (std::vector<std::string>{"a.txt", "dir"}))
      << "no temporary folder left";
}

// The labels become parts of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Archives, Formats, ::testing::ValuesIn(k_formats),
                         [](const auto& info) { return std::string(info.param.label); });

// Single compressed files take the archive's name without its ending.
TEST(SingleFile, GzipAndXzBecomeOneFile) {
  tov::test::TempDir dir;
  tov::test::write_file(dir / "notes.txt", "some notes\n");
  // -k keeps notes.txt, which gzip would otherwise delete before xz and the later steps can use
  // it.
  ASSERT_EQ(run("gzip", {"-k", (dir / "notes.txt").string()}), 0);
  ASSERT_EQ(run("xz", {"-k", (dir / "notes.txt").string()}), 0);
  // A gzip file under a name that says nothing about it: it must be recognised by content, and
  // with no known ending to drop, the output gets .out added.
  fs::copy_file(dir / "notes.txt.gz", dir / "data.bin");
  struct {
    const char* archive;
    const char* output;
  } cases[] = {{"notes.txt.gz", "notes.txt"}, {"notes.txt.xz", "notes.txt"}, {"data.bin", "data.bin.out"}};
  for (const auto& c : cases) {
    ExtractOptions options;
    // Each case has its own folder, since the first two both produce notes.txt and the second
    // would find the name taken.
    options.destination = dir / "out" / c.archive;
    options.size_limit = 1 << 20;
    auto result = extract_archive(dir / c.archive, options);
    ASSERT_TRUE(result) << c.archive << ": " << result.error().message_text();
    EXPECT_EQ(tov::test::read_file(dir / "out" / c.archive / c.output), "some notes\n") << c.archive;
  }
}

// Member paths longer than PATH_MAX (within the depth limit) are placed and
// then counted and reported like any others; the files are read back, and
// the tree removed, through folder descriptors.
TEST(DeepTree, PathsPastPathMaxAreExtractedAndCounted) {
  tov::test::TempDir dir;
  std::string folders;
  // 24 folders of 200 letters and a slash make 4,824 characters, past Linux's PATH_MAX of 4,096,
  // while each component stays under the 255-byte limit for one name.
  for (int i = 0; i < 24; ++i)
    folders += std::string(200, static_cast<char>('a' + i)) + "/";
  const std::string member = folders + "deep.txt";
  ASSERT_GT(member.size(), static_cast<std::size_t>(PATH_MAX));
  test::make_zip(dir / "deep.zip", {{member, "deep zip"}});
  test::make_tar(dir / "deep.tar", {{member, "deep tar"}});
  for (const char* archive : {"deep.zip", "deep.tar"}) {
    SCOPED_TRACE(archive);
    ExtractOptions options;
    options.destination = dir / "out";
    options.size_limit = 1 << 20;
    options.subfolder = 1;
    std::vector<fs::path> hooked;
    options.on_file = [&](const fs::path& p) { hooked.push_back(p); };
    auto result = extract_archive(dir / archive, options);
    ASSERT_TRUE(result) << result.error().message_text();
    EXPECT_EQ(result->files, 1u);
    ASSERT_EQ(hooked.size(), 1u);
    // The reported path is complete even though it is too long to be opened in one call.
    EXPECT_EQ(hooked[0], result->folder / member);
    EXPECT_TRUE(result->skipped.empty());

    platform::UniqueFd top(::open(result->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // folders ends in a slash, so parent_path only drops the empty last component and all 24
    // folders remain. The walk starts at a descriptor because the whole path would fail with
    // ENAMETOOLONG.
    auto folder = open_beneath(top.get(), fs::path(folders).parent_path(), Make::nothing);
    ASSERT_TRUE(folder && std::holds_alternative<platform::UniqueFd>(*folder));
    platform::UniqueFd file(::openat(std::get<platform::UniqueFd>(*folder).get(), "deep.txt", O_RDONLY));
    ASSERT_TRUE(file);
    // Zero-filled and larger than the 8 bytes expected, so the text read is always terminated.
    char text[16] = {};
    EXPECT_EQ(::read(file.get(), text, sizeof text), 8);
    // Index 5 is the first letter of the ending: 'z' in deep.zip, 't' in deep.tar.
    EXPECT_EQ(std::string(text), std::string("deep ") + (archive[5] == 'z' ? "zip" : "tar"));
    // Both archives hold the same member path and share this folder, so it must be gone before the
    // next round.
    ASSERT_TRUE(remove_tree(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

} // namespace
} // namespace tov::extract
