// Archives made to hurt: names that climb out, links to write through,
// overlapping members, a declared bomb, a wrong password. Each is refused
// with its own error or reason, and nothing appears outside the folder.

// Cases are tables of aggregates that leave later fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <functional>

#include <gtest/gtest.h>

#include "archive_maker.hpp"
#include "extract/extract.hpp"

namespace tov::extract {
namespace {

namespace fs = std::filesystem;
using test::make_tar;
using test::make_zip;
using test::TarEntry;
using test::ZipEntry;

// Runs extract_archive on archives built to escape the folder, exceed the limits or fail
// decryption. Each table row builds its archive when the test runs, and states either the error
// that ends the run or the members skipped and the files still extracted. One test body checks
// that outcome and then, in both cases, that nothing appeared beside or outside the destination. A
// last test compares the exact messages of two refusals that share an error kind.
struct HostileCase {
  const char* label;
  const char* archive;
  // The second argument is an empty folder next to the destination, for names and links to aim at;
  // the test checks that it stays empty.
  std::function<void(const fs::path& archive, const fs::path& outside)> make;
  std::optional<std::string> password;
  // The run's error, or none when it succeeds with `skipped`.
  std::optional<ExtractErrorKind> error;
  std::vector<SkippedEntry> skipped;
  // Files that must be extracted beside the refusals.
  std::vector<std::string> kept;
};

const HostileCase k_hostile[] = {
    {"parent_names",
     "a.zip",
     [](auto& a, auto&) {
       // The second name starts inside the folder, but one step down and two up end above it.
       // good.txt shows that a refused name does not end the run.
       make_zip(a, {{"../evil.txt", "x"}, {"ok/../../evil2.txt", "x"}, {"good.txt", "fine"}});
     },
     {},
     {},
     {{"../evil.txt", "goes outside the folder"}, {"ok/../../evil2.txt", "goes outside the folder"}},
     {"good.txt"}},
    {"absolute_names",
     "a.tar",
     [](auto& a, auto& outside) {
       // The outside path is known only when the test runs, so the expected list writes it as
       // <outside>. A leading backslash counts as absolute too.
       make_tar(a, {{(outside / "abs.txt").string(), "x"}, {"\\evil.txt", "x"}, {"good.txt", "fine"}});
     },
     {},
     {},
     {{"<outside>/abs.txt", "absolute path"}, {"\\evil.txt", "absolute path"}},
     {"good.txt"}},
    {"tar_symlink_then_file_through_it",
     "a.tar.gz",
     [](auto& a, auto& outside) {
       // The link is skipped, not created, so link/planted.txt then lands in an ordinary new
       // folder called link inside the destination.
       make_tar(a, {{"link", "", TarEntry::Type::symlink, outside.string()}, {"link/planted.txt", "x"}},
                ARCHIVE_FILTER_GZIP);
     },
     {},
     {},
     {{"link", "link or device"}},
     {"link/planted.txt"}},
    {"zip_symlink_then_file_through_it",
     "a.zip",
     [](auto& a, auto& outside) {
       // 0120777 is the Unix mode of a symbolic link with full permissions. A zip keeps a link's
       // target as the member's data, which is why the outside path stands in the content field.
       make_zip(a, {{"link", outside.string(), false, 0120777}, {"link/planted.txt", "x"}});
     },
     {},
     {},
     {{"link", "link"}},
     {"link/planted.txt"}},
    {"overlapping_entries",
     "a.zip",
     [](auto& a, auto&) {
       // The final 0 points two.txt at the start of the archive, where one.txt already lies. Both
       // hold the same 1,000 bytes, so a checksum mismatch cannot be what fails the run.
       make_zip(a,
                {{"one.txt", std::string(1000, 'o')}, {"two.txt", std::string(1000, 'o'), false, {}, {}, 0}});
     },
     {},
     ExtractErrorKind::Damaged,
     {},
     {}},
    {"declared_ten_gigabytes",
     "a.zip",
     [](auto& a, auto&) {
       // Only 1 MiB of real data, which would fit the 64 MiB limit; the declared 10,000,000,000
       // bytes alone must cause the refusal.
       make_zip(a, {{"bomb.bin", std::string(1 << 20, '\0'), true, {}, 10'000'000'000ULL}});
     },
     {},
     ExtractErrorKind::TooBig,
     {},
     {}},
    {"bigger_than_it_says",
     "a.zip",
     [](auto& a, auto&) {
       // 3 MiB behind a declared size of 10. That is under the run's size limit, so the error is
       // Damaged and not TooBig.
       make_zip(a, {{"bomb.bin", std::string(3 << 20, '\0'), true, {}, 10}});
     },
     {},
     ExtractErrorKind::Damaged,
     {},
     {}},
    {"zipcrypto_wrong_password",
     "a.zip",
     [](auto& a, auto&) {
       test::run("7zz", {"a", "-bso0", "-tzip", "-mem=ZipCrypto", "-pRight", a.string(), "/etc/hostname"});
     },
     "wrong",
     ExtractErrorKind::WrongPassword,
     {},
     {}},
    {"aes_wrong_password",
     "a.zip",
     [](auto& a, auto&) {
       test::run("7zz", {"a", "-bso0", "-tzip", "-mem=AES256", "-pRight", a.string(), "/etc/hostname"});
     },
     "wrong",
     ExtractErrorKind::WrongPassword,
     {},
     {}},
    {"aes_no_password",
     "a.zip",
     [](auto& a, auto&) {
       // The same archive as in the row above, but with no password given: the caller must be able
       // to tell "ask for one" from "that one was wrong".
       test::run("7zz", {"a", "-bso0", "-tzip", "-mem=AES256", "-pRight", a.string(), "/etc/hostname"});
     },
     {},
     ExtractErrorKind::NeedsPassword,
     {},
     {}},
    {"seven_zip_wrong_password",
     "a.7z",
     [](auto& a, auto&) {
       test::run("7zz", {"a", "-bso0", "-t7z", "-mhe=on", "-pRight", a.string(), "/etc/hostname"});
     },
     "wrong",
     ExtractErrorKind::WrongPassword,
     {},
     {}},
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.label;
}

class Hostile : public ::testing::TestWithParam<HostileCase> {
protected:
  // The out folder is left for the run to create; the final listing expects it even after a
  // failure.
  void SetUp() override {
    fs::create_directories(dir_ / "archives");
    fs::create_directories(dir_ / "outside");
  }
  tov::test::TempDir dir_;
};

TEST_P(Hostile, IsRefusedAndWritesNothingOutside) {
  const auto& c = GetParam();
  auto archive = dir_ / "archives" / c.archive;
  auto outside = dir_ / "outside";
  c.make(archive, outside);
  // Makers return nothing, so this stands in for a check of their exit status, for example when
  // 7zz is not installed.
  ASSERT_TRUE(fs::exists(archive));
  ExtractOptions options;
  options.destination = dir_ / "out";
  options.password = c.password;
  options.seven_zip = "7zz";
  options.size_limit = 64 << 20;
  options.subfolder = 2;

  auto result = extract_archive(archive, options);

  if (c.error) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, *c.error) << result.error().message_text();
    EXPECT_TRUE(test::names_in(dir_ / "out").empty()) << "a failed run leaves the folder as it was";
  } else {
    ASSERT_TRUE(result) << result.error().message_text();
    // A copy, because the parameter is const and the placeholder has to be replaced.
    auto expected = c.skipped;
    for (auto& entry : expected)
      if (entry.name.starts_with("<outside>"))
        entry.name = outside.string() + entry.name.substr(9);
    EXPECT_EQ(result->skipped, expected);
    std::vector<std::string> kept;
    for (const auto& [name, content] : test::files_below(dir_ / "out"))
      kept.push_back(name);
    EXPECT_EQ(kept, c.kept);
  }
  EXPECT_TRUE(test::names_in(outside).empty());
  // A name like ../evil.txt followed from out would land right here, so the listing must hold just
  // the three known folders.
  EXPECT_EQ(test::names_in(dir_.path()), (std::vector<std::string>{"archives", "out", "outside"}));
  EXPECT_EQ(test::names_in(dir_ / "archives"), std::vector<std::string>{c.archive});
}

INSTANTIATE_TEST_SUITE_P(Archives, Hostile, ::testing::ValuesIn(k_hostile),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(HostileMessages, OverlapAndSizeLieSayWhy) {
  tov::test::TempDir dir;
  make_zip(dir / "overlap.zip", {{"one.txt", "same"}, {"two.txt", "same", false, {}, {}, 0}});
  make_zip(dir / "liar.zip", {{"liar.bin", std::string(3 << 20, 'z'), true, {}, 10}});
  ExtractOptions options;
  options.destination = dir / "out";
  options.size_limit = 64 << 20;
  // Both archives fail as Damaged, so only the message tells the user which problem it was. No
  // subfolder or password is needed, as both runs end in an error.
  EXPECT_EQ(extract_archive(dir / "overlap.zip", options).error().message, "entries overlap");
  EXPECT_EQ(extract_archive(dir / "liar.zip", options).error().message, "liar.bin is bigger than it says");
}

} // namespace
} // namespace tov::extract
