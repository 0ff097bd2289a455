// Answers read from the running program, the records printed with --json,
// the JSON line writer, the run's error texts and the naming rules.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/answers.hpp"
#include "cli/output.hpp"
#include "cli/records.hpp"
#include "engine/download/free_stem.hpp"
#include "engine/download/reserved_paths.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

// Feeds short JSON texts to the answer readers, prints built records through json_line, and checks
// language lists, free file names and error texts against exact strings. The free-name tests share
// a fixture whose folder and reservations are new for each test; inside one test every touch adds
// to what the next free call must avoid, so the order of the steps matters. The other tests work
// on values of their own.
TEST(CliAnswers, ErrorAnswer) {
  auto with_code = read_error_answer(R"({"error":"the API is off","code":"api-off"})");
  ASSERT_TRUE(with_code) << with_code.error();
  EXPECT_EQ(with_code->error, "the API is off");
  EXPECT_EQ(with_code->code, "api-off");
  // A missing code and a null one both read as no code; blanks around the object and unknown keys
  // are accepted.
  for (std::string_view text :
       {R"({"error":"x"})", R"( {"error":"x","code":null} )", R"({"error":"x","more":[1]})"}) {
    auto answer = read_error_answer(text);
    ASSERT_TRUE(answer) << text;
    EXPECT_FALSE(answer->code) << text;
  }
  // Refused in turn: no error key, two texts that are not JSON, an array, text after the object, a
  // repeated key, and a number where a text belongs.
  for (std::string_view text : {R"({"code":"api-off"})", "ok", "denied", R"(["x"])", R"({"error":"x"} x)",
                                R"({"error":"x","error":"y"})", R"({"error":3})"})
    EXPECT_FALSE(read_error_answer(text)) << text;
}

TEST(CliAnswers, PairAnswer) {
  auto answer =
      read_pair_answer(R"({"code":"12345678","minutes":10,"urls":["https://a"],"qr":"##","extra":1})");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->minutes, 10u);
  EXPECT_EQ(answer->urls, std::vector<std::string>{"https://a"});
  // The first text lacks qr. 4294967296 is 2^32, one more than 32 unsigned bits hold, and must be
  // refused, not wrapped to 0.
  for (std::string_view text :
       {R"({"code":"1","minutes":10,"urls":[]})", R"({"code":"1","minutes":-1,"urls":[],"qr":""})",
        R"({"code":"1","minutes":4294967296,"urls":[],"qr":""})", "ok"}) {
    auto refused = read_pair_answer(text);
    EXPECT_FALSE(refused) << text;
    if (!refused) {
      EXPECT_FALSE(refused.error().empty());
    }
  }
}

TEST(CliRecords, KeysComeSorted) {
  JsonObject progress;
  progress["speed"] = 5;
  progress["size"] = nullptr;
  progress["event"] = "progress";
  progress["downloaded"] = 10;
  progress["segments"] = 2;
  progress["connections"] = 1;
  EXPECT_EQ(json_line(progress),
            R"({"connections":1,"downloaded":10,"event":"progress","segments":2,"size":null,"speed":5})");
  // The byte FF can't occur in UTF-8; the writer puts U+FFFD (EF BF BD) in its place instead of
  // failing.
  EXPECT_EQ(json_line(JsonObject{{"b", "\xff"}, {"a", 1.5}}), "{\"a\":1.5,\"b\":\"\xEF\xBF\xBD\"}");
}

TEST(CliRecords, TorrentFormatsAndSubtitles) {
  // The entry flagged true is left out, but the others keep their places in the full list: b stays
  // 2, not 1.
  auto files = torrent_files_json({{"a", 1, false}, {".pad/1", 7, true}, {"b", 2, false}});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(json_line(files[0]), R"({"index":0,"path":"a","size":1})");
  EXPECT_EQ(json_line(files[1]), R"({"index":2,"path":"b","size":2})");

  auto formats =
      format_choices_json({{std::nullopt, "best", "b", "mp4"}, {1024, "360p", "b[height=360]", "mp4"}});
  EXPECT_EQ(json_line(formats[0]), R"({"format":"b","label":"best","size":null})");
  EXPECT_EQ(json_line(formats[1]), R"({"format":"b[height=360]","label":"360p","size":1024})");

  EXPECT_EQ(json_line(subtitle_tracks_json({{"en", "English", true}})[0]),
            R"({"automatic":true,"code":"en","name":"English"})");
  // Only an empty reason is filled in; one that is already there stays.
  auto problems =
      with_problem_reasons({{"de", "German", std::nullopt, true}, {"fr", "French", "gone", false}});
  EXPECT_EQ(
      json_line(subtitle_problems_json(problems)[0]),
      R"x({"beside":true,"code":"de","name":"German","reason":"the site refused (too many requests)"})x");
  EXPECT_EQ(*problems[1].reason, "gone");

  EXPECT_EQ(path_json("/a/b").value(), "/a/b");
  // Unlike other texts, a path is refused and not mended, since a replaced byte would name a
  // different file.
  EXPECT_EQ(path_json("/a/\xff").error(), "path contains invalid UTF-8 characters");
}

TEST(CliRecords, SubtitleLanguages) {
  // Blank parts and "none" are dropped, and "All" comes out in lower case; a code such as pt-BR
  // keeps its capitals.
  EXPECT_EQ(split_subs(" en , de ,, NONE , All "), (std::vector<std::string>{"en", "de", "all"}));
  EXPECT_TRUE(split_subs("none").empty());
  EXPECT_EQ(split_subs("pt-BR"), std::vector<std::string>{"pt-BR"});
}

class FreeStemName : public ::testing::Test {
protected:
  void touch(std::string_view name) { std::ofstream(dir_.path() / std::string(name)) << "x"; }
  // Asking does not claim a name: without a clashing file, a second call gives the same answer.
  std::string free(std::string_view name) {
    return naming::free_stem_name(dir_.path(), name, reserved_).filename();
  }
  test::TempDir dir_;
  naming::ReservedPaths reserved_;
};

TEST_F(FreeStemName, SharedStemsClash) {
  EXPECT_EQ(free("Clip.mp4"), "Clip.mp4");
  // A longer stem that merely begins with "Clip" is no clash.
  touch("Clipper.mp4");
  EXPECT_EQ(free("Clip.mp4"), "Clip.mp4");
  // The case differs and .part follows, yet the stem is the same, so the name is taken.
  touch("clip.mp4.part");
  EXPECT_EQ(free("Clip.mp4"), "Clip (1).mp4");
  touch("Clip (1).mp4");
  EXPECT_EQ(free("Clip.mp4"), "Clip (2).mp4");
}

TEST_F(FreeStemName, CompanionsAndBareNames) {
  touch("CLIP.en.srt");
  EXPECT_EQ(free("Clip.mp4"), "Clip (1).mp4");
  touch("README");
  EXPECT_EQ(free("README"), "README (1)");
  // The leading dot starts no extension here, so the number goes at the end.
  touch(".hidden");
  EXPECT_EQ(free(".hidden"), ".hidden (1)");
}

TEST_F(FreeStemName, ReservedPathsAreTaken) {
  // No file exists in the folder; the reservation alone takes the name.
  auto claim = reserved_.reserve(dir_.path() / "Song.mp3");
  ASSERT_TRUE(claim);
  EXPECT_EQ(free("Song.mp3"), "Song (1).mp3");
}

TEST(CliOutput, ErrorForms) {
  RunError plain("the file is gone");
  EXPECT_EQ(plain.text_form(), "Error: the file is gone\n");
  RunError one("failed", {"because"});
  EXPECT_EQ(one.text_form(), "Error: failed\n\nCaused by:\n    because\n");
  // A single cause has no number, several count from 0, and a cause's further lines are indented
  // to line up under its text. The one-line form joins with ": " but keeps a line break inside a
  // cause.
  RunError two("failed", {"first\nline two", "second"});
  EXPECT_EQ(two.text_form(), "Error: failed\n\nCaused by:\n    0: first\n       line two\n    1: second\n");
  EXPECT_EQ(two.one_line(), "failed: first\nline two: second");
  EXPECT_TRUE(RunError::reported().is_reported());
}

} // namespace
} // namespace tov::cli
