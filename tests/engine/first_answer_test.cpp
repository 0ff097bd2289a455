// What the HTTP download path reads from its first answer, and its small
// texts and rules: ranges, validators, sizes, the kept answer's freshness,
// the unlocked-link line, the workers' body and the proposed file name.

#include <gtest/gtest.h>

#include "engine/download/content_disposition.hpp"
#include "engine/download/first_answer.hpp"
#include "engine/download/http_download.hpp"
#include "engine/download/kept_answer.hpp"

namespace tov::download {
namespace {

// Hand-made statuses, headers, size hints and addresses go straight into the functions that
// interpret an answer, and their results are compared; no server is started. A table drives the
// check of Accept-Ranges, and the other tests walk through their cases in sequence. Each test
// builds its own settings, but within a test a changed setting stays in force for the steps that
// follow it. The address helper dereferences the parse result unchecked, so it may be given only
// text that parses.
url::Url answer_address(std::string_view text) {
  return *url::Url::parse(text);
}

struct RangesCase {
  const char* name;
  http::HeaderMap headers;
  bool ranges;
};

class AcceptRanges : public testing::TestWithParam<RangesCase> {};

TEST_P(AcceptRanges, BytesAmongTheTokens) {
  EXPECT_EQ(accepts_byte_ranges(GetParam().headers), GetParam().ranges);
}

// The header is a comma-separated list: "none , ByTeS,x" counts because one token, trimmed and
// compared without regard to case, is bytes. "bytesx" must fail, which a plain substring search
// would let through.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptRanges,
    testing::Values(RangesCase{"bytes", {{"Accept-Ranges", "bytes"}}, true},
                    RangesCase{"capitals_among_others", {{"Accept-Ranges", "none , ByTeS,x"}}, true},
                    RangesCase{"none", {{"Accept-Ranges", "none"}}, false}, RangesCase{"absent", {}, false},
                    RangesCase{"bytes_inside_a_token", {{"Accept-Ranges", "bytesx"}}, false}),
    [](const auto& info) { return info.param.name; });

// Last-Modified has a resolution of one second, so a file could change again within that second
// and keep its time. It is therefore kept only if the answer's Date is later.
TEST(AnswerValidators, StrongTagWeakTagAndTheOneSecondRule) {
  const auto at = answer_address("https://cdn.example.com/f.bin");
  const std::string modified = "Wed, 21 Oct 2015 07:28:00 GMT";

  // Date is exactly one second after Last-Modified, the smallest gap accepted. The spaces around
  // the tag go, but its quotes are part of the value and stay. The host is stored along with the
  // tag.
  auto strong = answer_validators(
      {{"ETag", " \"abc\" "}, {"Last-Modified", modified}, {"Date", "Wed, 21 Oct 2015 07:28:01 GMT"}}, at);
  EXPECT_EQ(strong.etag, "\"abc\"");
  EXPECT_EQ(strong.etag_host, "cdn.example.com");
  EXPECT_EQ(strong.last_modified, modified);

  // A weak tag promises only equivalent content, not equal bytes. Here it also rules out the date,
  // although Date is 32 minutes later: the result equals an empty Validators.
  auto weak = answer_validators(
      {{"ETag", "W/\"abc\""}, {"Last-Modified", modified}, {"Date", "Wed, 21 Oct 2015 08:00:00 GMT"}}, at);
  EXPECT_EQ(weak, state::Validators{});

  auto same_second = answer_validators({{"Last-Modified", modified}, {"Date", modified}}, at);
  EXPECT_FALSE(same_second.last_modified);
  EXPECT_FALSE(same_second.etag);

  // Without a Date there is nothing to measure the gap against, so the time is dropped.
  auto no_date = answer_validators({{"Last-Modified", modified}}, at);
  EXPECT_FALSE(no_date.last_modified);
}

TEST(ReadFirstAnswer, SizeFromStatusAndRange) {
  const auto at = answer_address("http://h/f");
  auto settings = default_settings();

  // Equal lower and upper bounds mean an exact length. The status 200 and the missing
  // Accept-Ranges header leave ranges false.
  auto whole = read_first_answer(200, {}, http::SizeHint{10, 10}, at, settings);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size, 10u);
  EXPECT_FALSE(whole->ranges);

  // A hint with no upper bound is an unknown size, not a size of 0.
  auto chunked = read_first_answer(200, {}, http::SizeHint{0, std::nullopt}, at, settings);
  ASSERT_TRUE(chunked);
  EXPECT_FALSE(chunked->size);

  // The size is the total after the slash, 500, not the 10 bytes of this part. A 206 shows by
  // itself that ranges work, with no Accept-Ranges header.
  auto partial = read_first_answer(206, {{"Content-Range", "bytes 0-9/500"}}, {}, at, settings);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->size, 500u);
  EXPECT_TRUE(partial->answered_partial);
  EXPECT_TRUE(partial->ranges);

  // An asterisk for the total is valid: the answer is accepted and only the size stays empty.
  auto unknown_total = read_first_answer(206, {{"Content-Range", "bytes 0-9/*"}}, {}, at, settings);
  ASSERT_TRUE(unknown_total);
  EXPECT_FALSE(unknown_total->size);

  // The first answer has to begin at byte 0; one that starts at 100 is refused even though its
  // header is well formed.
  auto late = read_first_answer(206, {{"Content-Range", "bytes 100-199/500"}}, {}, at, settings);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), EngineError(EngineError::BadRange{"probe started at 100"}));
  EXPECT_EQ(late.error().message(), "server sent an unexpected range: probe started at 100");

  auto unreadable = read_first_answer(206, {{"Content-Range", "bytes x"}}, {}, at, settings);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().is<EngineError::BadRange>());

  auto missing = read_first_answer(404, {}, {}, at, settings);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), EngineError(EngineError::Status{404}));
}

TEST(ReadFirstAnswer, ChecksumContentTypeAndFileTime) {
  const auto at = answer_address("http://h/f");
  const http::HeaderMap headers{{"Content-MD5", "1B2M2Y8AsgTpgAmY7PhCfg=="},
                                {"Content-Type", "application/zip"},
                                {"Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT"}};
  auto settings = default_settings();
  auto plain = read_first_answer(200, headers, {}, at, settings);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(plain->checksum);
  EXPECT_EQ(plain->checksum->algo, verify::HashAlgo::md5);
  EXPECT_EQ(plain->content_type, "application/zip");
  // The headers do hold a Last-Modified, but the time is taken only once set_creation_date is on,
  // as it is further down.
  EXPECT_FALSE(plain->file_time);

  // A partial answer's digest covers only its part: not taken.
  auto partial = read_first_answer(
      206, http::HeaderMap{{"Content-MD5", "1B2M2Y8AsgTpgAmY7PhCfg=="}, {"Content-Range", "bytes 0-0/5"}}, {},
      at, settings);
  ASSERT_TRUE(partial);
  EXPECT_FALSE(partial->checksum);

  settings.set_creation_date = true;
  // From here on the settings carry a checksum of their own, which takes precedence over the
  // Content-MD5 in the same headers.
  settings.checksum = verify::parse_checksum("crc32:00000000");
  auto given = read_first_answer(200, headers, {}, at, settings);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->checksum, settings.checksum);
  EXPECT_TRUE(given->file_time);

  // The escape ends before the h, which is no hex digit, so the value holds a single control byte.
  // Such a type is dropped without failing the answer.
  auto odd_type = read_first_answer(200, {{"Content-Type", "text/\x01html"}}, {}, at, settings);
  ASSERT_TRUE(odd_type);
  EXPECT_FALSE(odd_type->content_type);
}

TEST(ConnectedText, RedirectedAndUnknownSize) {
  EXPECT_EQ(connected_text(answer_address("http://h/f"), answer_address("http://h/f"), 200, 2048),
            "Connected to h: 200, size 2.00 KB");
  // The first address is the one that answered, the second the one asked for; where they differ,
  // the text names the first.
  EXPECT_EQ(connected_text(answer_address("http://cdn/f"), answer_address("http://h/f"), 206, std::nullopt),
            "Connected to cdn (redirected): 206, size unknown");
}

TEST(KeptAnswerFits, SameAddressUnder900WholeSeconds) {
  // A single reading serves as both the present and the base of each age, so the time the test
  // itself takes cannot tip the cases at the limit.
  const clock::Instant now = std::chrono::steady_clock::now();
  const auto job = answer_address("http://h/a.zip");
  struct Case {
    const char* asked;
    std::chrono::milliseconds age;
    bool fits;
  };
  // 899,999 ms is still under the limit and 900 s is already over it. The other two are only a
  // second old and fail on the address alone: an empty query or a capital in the path makes it a
  // different one.
  for (const Case& c : {Case{"http://h/a.zip", std::chrono::milliseconds(899'999), true},
                        Case{"http://h/a.zip", std::chrono::seconds(900), false},
                        Case{"http://h/a.zip?", std::chrono::seconds(1), false},
                        Case{"http://h/A.zip", std::chrono::seconds(1), false}})
    EXPECT_EQ(kept_answer_fits(answer_address(c.asked), now - c.age, job, now), c.fits)
        << c.asked << " " << c.age.count();
}

TEST(UnlockedText, NameSizeAndHost) {
  // 1536 bytes are 1.5 times 1024, hence "1.50 KB". Of the address only the host is printed, not
  // the path.
  UnlockedLink link{1536, answer_address("https://dl.service.example/x/y"), "movie.mkv", 2};
  EXPECT_EQ(unlocked_text("Service", link),
            "Unlocked through Service: movie.mkv (1.50 KB), from dl.service.example");
  UnlockedLink bare{std::nullopt, answer_address("https://dl.service.example/x"), std::nullopt, std::nullopt};
  EXPECT_EQ(unlocked_text("Service", bare),
            "Unlocked through Service: ? (size unknown), from dl.service.example");
}

TEST(WorkerBody, DroppedWithItsHeadersAfterAPostBecameAGet) {
  auto settings = default_settings();
  http::HeaderMap headers{{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", "a=1"}};
  EXPECT_EQ(worker_body(settings, true, headers), nullptr);
  EXPECT_EQ(headers.size(), 2u); // without a body nothing is removed

  // With a body set, the flag decides: false returns the body, 3 bytes long, and leaves the
  // headers alone.
  settings.body = "a=1";
  auto kept = worker_body(settings, false, headers);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->size(), 3u);
  EXPECT_EQ(headers.size(), 2u);

  headers.append("Content-Length", "3");
  headers.append("Content-Encoding", "identity");
  // The call edits the caller's map: of four headers the three that describe the body go, and the
  // cookie stays.
  EXPECT_EQ(worker_body(settings, true, headers), nullptr);
  EXPECT_EQ(headers, (http::HeaderMap{{"Cookie", "a=1"}}));
}

TEST(FileNameFor, DispositionWinsOverThePreferredName) {
  const auto at = answer_address("http://h/path/file.bin");
  // A colon is replaced by an underscore. A preferred name of nothing but spaces counts as none,
  // so the last part of the address's path is used.
  EXPECT_EQ(naming::file_name_for(std::nullopt, at, "my:name.zip"), "my_name.zip");
  EXPECT_EQ(naming::file_name_for(std::nullopt, at, "   "), "file.bin");
  EXPECT_EQ(naming::file_name_for(std::nullopt, at, std::nullopt), "file.bin");
  EXPECT_EQ(naming::file_name_for("attachment; filename=\"report.pdf\"", at, "other.zip"), "report.pdf");
}

} // namespace
} // namespace tov::download
