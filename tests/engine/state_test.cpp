// The resume state file: its exact bytes, reading it back, every refusal
// with its text, the earlier format's validator, sign-ins kept out, and a
// save that fails halfway leaving the old file whole.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "engine/download/state.hpp"
#include "support/temp_dir.hpp"

namespace tov::state {
namespace {

url::Url state_address(std::string_view text) {
  return *url::Url::parse(text);
}

ResumeState sample() {
  return ResumeState{
      .version = 1,
      .url = state_address("https://example.com/a.zip"),
      .final_url = state_address("https://cdn.example.com/a.zip"),
      .dest = "/home/u/Downloads/a \"b\".zip",
      .size = 10,
      .validators = Validators{"\"abc\"", "cdn.example.com", std::nullopt},
      .segments = {{0, 4, 5}, {5, 5, 10}},
      .content_type = std::nullopt,
      .checksum = verify::Hash{verify::HashAlgo::crc32, {0x35, 0x24, 0x41, 0xc2}},
      .asked_as_tov = false,
      .final_get = true,
  };
}

const char* const k_sample_text = R"({
  "version": 1,
  "url": "https://example.com/a.zip",
  "final_url": "https://cdn.example.com/a.zip",
  "dest": "/home/u/Downloads/a \"b\".zip",
  "size": 10,
  "validators": {
    "etag": "\"abc\"",
    "etag_host": "cdn.example.com",
    "last_modified": null
  },
  "segments": [
    {
      "start": 0,
      "cursor": 4,
      "end": 5
    },
    {
      "start": 5,
      "cursor": 5,
      "end": 10
    }
  ],
  "content_type": null,
  "checksum": {
    "algo": "Crc32",
    "value": "352441c2"
  },
  "final_get": true
})";

TEST(StateFile, ExactBytesAndReadBack) {
  test::TempDir dir;
  auto path = state_path(dir / "a.zip");
  EXPECT_EQ(path, dir / "a.zip.tov.json");
  ASSERT_TRUE(save_resume_state(sample(), path));
  EXPECT_EQ(test::read_file(path), k_sample_text);
  EXPECT_EQ(test::mode_of(path), 0600u);
  auto read = read_resume_state(path);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, sample());
}

TEST(StateFile, EmptySegmentsAndUnsetFlags) {
  test::TempDir dir;
  ResumeState state = sample();
  state.segments.clear();
  state.final_get = false;
  auto text = resume_state_text(state);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"segments\": [],"), std::string::npos);
  EXPECT_EQ(text->find("asked_as_tov"), std::string::npos);
  EXPECT_EQ(text->find("final_get"), std::string::npos);
  ASSERT_TRUE(save_resume_state(state, dir / "s.tov.json"));
  auto read = read_resume_state(dir / "s.tov.json");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->segments.empty());
  EXPECT_FALSE(read->final_get);
}

TEST(StateFile, PasswordsNeverReachTheFile) {
  test::TempDir dir;
  ResumeState state = sample();
  state.url = state_address("https://alice:s3cret@example.com/a.zip");
  state.final_url = state_address("ftp://bob:hunter2@files.example.com/a.zip");
  ASSERT_TRUE(save_resume_state(state, dir / "s.tov.json"));
  std::string text = test::read_file(dir / "s.tov.json");
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_NE(text.find("https://alice@example.com/a.zip"), std::string::npos);

  auto read = read_resume_state(dir / "s.tov.json");
  ASSERT_TRUE(read);
  // The download's own address, with its password, still matches.
  EXPECT_TRUE(same_address(state_address("https://alice:s3cret@example.com/a.zip"), read->url));
  EXPECT_FALSE(same_address(state_address("https://mallory:s3cret@example.com/a.zip"), read->url));
  EXPECT_FALSE(same_address(state_address("https://alice:s3cret@example.com/b.zip"), read->url));
}

TEST(StateFile, AnOlderFileWithAPasswordLosesItOnRead) {
  test::TempDir dir;
  std::string text = k_sample_text;
  text.replace(text.find("https://example.com"), 19, "https://u:pw@example.com");
  test::write_file(dir / "s", text);
  auto read = read_resume_state(dir / "s");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->url.serialize(), "https://u@example.com/a.zip");
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

struct RefusalCase {
  const char* name;
  std::string text;
  std::string after_path; // the error text after "{path}: "
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NamesWhatIsWrong) {
  test::TempDir dir;
  auto path = dir / "s.tov.json";
  test::write_file(path, GetParam().text);
  auto read = read_resume_state(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), path.string() + ": " + GetParam().after_path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    testing::Values(
        RefusalCase{"version_2", replaced(k_sample_text, "\"version\": 1", "\"version\": 2"),
                    "unsupported version 2"},
        RefusalCase{"version_past_u32", replaced(k_sample_text, "\"version\": 1", "\"version\": 4294967296"),
                    "invalid value: integer `4294967296`, expected u32 at line 2 column 23"},
        RefusalCase{"missing_dest",
                    replaced(k_sample_text, "  \"dest\": \"/home/u/Downloads/a \\\"b\\\".zip\",\n", ""),
                    "missing field `dest` at line 29 column 1"},
        RefusalCase{"size_twice", replaced(k_sample_text, "\"size\": 10,", "\"size\": 10,\n  \"size\": 11,"),
                    "duplicate field `size` at line 7 column 8"},
        RefusalCase{"trailing", std::string(k_sample_text) + " x", "trailing characters at line 30 column 3"},
        RefusalCase{
            "not_an_address", replaced(k_sample_text, "https://example.com/a.zip", "not an address"),
            "invalid value: string \"not an address\", expected an absolute address at line 3 column 25"}),
    [](const auto& info) { return info.param.name; });

TEST(StateFile, UnreadableFileGivesTheSystemsWords) {
  test::TempDir dir;
  auto read = read_resume_state(dir / "none.tov.json");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), (dir / "none.tov.json").string() + ": No such file or directory");
}

TEST(StateFile, UnknownKeysAreSkipped) {
  test::TempDir dir;
  test::write_file(dir / "s",
                   replaced(k_sample_text, "\"size\": 10,", "\"size\": 10,\n  \"extra\": {\"a\": [1]},"));
  auto read = read_resume_state(dir / "s");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, sample());
}

struct LegacyCase {
  const char* name;
  std::string validators; // the "validators" member, or "" for none
  std::string validator;
  Validators expected;
};

class LegacyValidator : public testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyValidator, FoldsIntoValidators) {
  test::TempDir dir;
  std::string text = R"({"version":1,"url":"https://example.com/a","final_url":"https://cdn.example.com/a",)"
                     R"("dest":"/t/a","size":1,"segments":[],)" +
                     GetParam().validators + R"("validator":)" + GetParam().validator + "}";
  test::write_file(dir / "s", text);
  auto read = read_resume_state(dir / "s");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->validators, GetParam().expected);
  // Never written back.
  EXPECT_EQ(resume_state_text(*read)->find("\"validator\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyValidator,
    testing::Values(LegacyCase{"quoted_tag", "", R"("\"x1\"")", {"\"x1\"", "cdn.example.com", std::nullopt}},
                    LegacyCase{"imf_date",
                               "",
                               R"("Sun, 06 Nov 1994 08:49:37 GMT")",
                               {std::nullopt, std::nullopt, "Sun, 06 Nov 1994 08:49:37 GMT"}},
                    LegacyCase{"rfc850_date",
                               "",
                               R"("Sunday, 06-Nov-94 08:49:37 GMT")",
                               {std::nullopt, std::nullopt, "Sunday, 06-Nov-94 08:49:37 GMT"}},
                    LegacyCase{"asctime_date",
                               "",
                               R"("Sun Nov  6 08:49:37 1994")",
                               {std::nullopt, std::nullopt, "Sun Nov  6 08:49:37 1994"}},
                    LegacyCase{"weak_tag_dropped", "", R"("W/\"x\"")", {}},
                    LegacyCase{"other_text_dropped", "", R"("yesterday")", {}},
                    LegacyCase{"present_etag_wins",
                               R"("validators":{"etag":"\"new\""},)",
                               R"("\"old\"")",
                               {"\"new\"", std::nullopt, std::nullopt}}),
    [](const auto& info) { return info.param.name; });

TEST(StrongEtag, Table) {
  EXPECT_TRUE(is_strong_etag("\"\""));
  EXPECT_TRUE(is_strong_etag("\"abc\""));
  EXPECT_FALSE(is_strong_etag("\""));
  EXPECT_FALSE(is_strong_etag("W/\"abc\""));
  EXPECT_FALSE(is_strong_etag("\"a\"b\""));
  EXPECT_FALSE(is_strong_etag("abc"));
}

TEST(ValidatorFor, EtagOnlyForItsHost) {
  Validators v{"\"e\"", "a.example", "Sun, 06 Nov 1994 08:49:37 GMT"};
  EXPECT_EQ(v.validator_for("a.example"), "\"e\"");
  EXPECT_EQ(v.validator_for("b.example"), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(v.validator_for(std::nullopt), "Sun, 06 Nov 1994 08:49:37 GMT");
  Validators hostless{"\"e\"", std::nullopt, std::nullopt};
  EXPECT_EQ(hostless.validator_for(std::nullopt), "\"e\"");
  EXPECT_EQ(hostless.validator_for("a.example"), std::nullopt);
}

TEST(StateSave, InvalidDestLeavesTheOldFile) {
  test::TempDir dir;
  auto path = dir / "s.tov.json";
  ASSERT_TRUE(save_resume_state(sample(), path));
  ResumeState bad = sample();
  bad.dest = "/t/\xff.zip";
  auto saved = save_resume_state(bad, path);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), i18n::IoErrorKind::other);
  EXPECT_EQ(saved.error().message(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(test::read_file(path), k_sample_text);
}

TEST(StateSave, InterruptedWriteLeavesTheOldFileWhole) {
  test::TempDir dir;
  auto path = dir / "s.tov.json";
  ASSERT_TRUE(save_resume_state(sample(), path));
  ResumeState next = sample();
  next.segments[0].cursor = 5;
  // Each call of the save that can fail, failed in turn.
  for (int step = 0; step < 3; ++step) {
    auto ops = i18n::detail::FileOps::system();
    if (step == 0)
      ops.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
      };
    if (step == 1)
      ops.fsync = [](int) {
        errno = EIO;
        return -1;
      };
    if (step == 2)
      ops.rename = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
      };
    ASSERT_FALSE(detail::save_resume_state(ops, next, path, i18n::regular_file_at(path))) << step;
    EXPECT_EQ(test::read_file(path), k_sample_text) << step;
    auto read = read_resume_state(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, sample());
  }
  // No temporary file left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

} // namespace
} // namespace tov::state
