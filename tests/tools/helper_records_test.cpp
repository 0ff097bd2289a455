// Reading yt-dlp's answers strictly, and what the look-up, the quality
// choices and the playlist listing make of them.

#include <gtest/gtest.h>

#include <limits>

#include "tools/formats.hpp"
#include "tools/playlist.hpp"
#include "tools/raw_records.hpp"
#include "tools/video_info.hpp"

namespace tov::tools {
namespace {

using video::FormatChoice;
using video::VideoFormat;
using video::VideoInfo;

// One bad value refuses the whole record, even when the rest is good. Fields may be missing, but
// null is taken for the subtitle maps and not for formats or direct. Unknown fields are skipped
// whatever they hold, and names are case-sensitive, so "Height" with a text in it passes.
TEST(RawRecords, StrictReadingRefusesTheWholeVideo) {
  struct Case {
    const char* text;
    bool reads;
  };
  // Whole-number fields refuse anything written as a fraction or with an exponent, so 720.0 and
  // 1e3 fail although their values are whole. 4294967296 is 2^32, one more than a 32-bit height
  // can hold. White space may follow the record, a second value may not.
  const Case cases[] = {
      {R"({})", true},
      {R"({"formats":null})", false},
      {R"({"subtitles":null,"automatic_captions":null})", true},
      {R"({"direct":null})", false},
      {R"({"formats":[{"format_id":"a"},{"ext":"mp4"}]})", false},
      {R"({"formats":[{"format_id":"a","height":720.0}]})", false},
      {R"({"formats":[{"format_id":"a","height":-1}]})", false},
      {R"({"formats":[{"format_id":"a","filesize":10.5}]})", false},
      {R"({"formats":[{"format_id":"a","filesize_approx":1e3}]})", false},
      {R"({"formats":[{"format_id":"a","height":4294967296}]})", false},
      {R"({"formats":[{"format_id":"a","url":"x","http_headers":{"A":[1,{"b":null}]},"Height":"x"}]})", true},
      {R"({"title":"a","title":"b"})", false},
      {"{\"title\":\"a\"}\n  ", true},
      {R"({"title":"a"} {})", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_raw_video_record(c.text).has_value(), c.reads) << c.text;
}

// Fields with fractions also take whole numbers: 212 reads as 212.0. A language given twice keeps
// the later entry, "B", while a repeated field of the record itself is an error that names the
// field.
TEST(RawRecords, NumbersAndRepeatedLanguages) {
  auto video = read_raw_video_record(
      R"({"duration":212,"formats":[{"format_id":"a","fps":30}],"subtitles":{"en":[{"name":"A"}],"en":[{"name":"B"}]}})");
  ASSERT_TRUE(video) << video.error().message();
  EXPECT_EQ(video->duration, 212.0);
  EXPECT_EQ(video->formats[0].fps, 30.0);
  EXPECT_EQ(video->subtitles->at("en")[0].name, "B");
  auto broken = read_raw_video_record(R"({"title":"a","title":"b"})");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message().find("duplicate field `title`"), std::string::npos)
      << broken.error().message();
}

// A null filesize falls back to the approximate one, here 1000. Only the codec "none" means that a
// track is missing: format a names no acodec and still counts as having sound. A record without a
// title is called "video".
TEST(VideoLookup, ConversionOfTheRecord) {
  auto info = video::read_raw_video(R"({"formats":[
      {"format_id":"a","filesize":null,"filesize_approx":1000,"vcodec":"none"},
      {"format_id":"b","acodec":"none","ext":"webm"}],
    "subtitles":{"en":[{"name":"English"}],"De":[{"name":"  "}],"ab":[{}],"live_chat":[{"name":"x"}],"zz":[]}})");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "video");
  EXPECT_EQ(info->formats[0].size, 1000u);
  EXPECT_FALSE(info->formats[0].has_video);
  EXPECT_TRUE(info->formats[0].has_audio);
  EXPECT_EQ(info->formats[1].size, std::nullopt);
  EXPECT_TRUE(info->formats[1].has_video);
  EXPECT_FALSE(info->formats[1].has_audio);
  // A blank or missing name falls back to the language code, while live_chat and the language with
  // an empty list are dropped. The order ignores case: by plain character codes "De" would come
  // before "ab".
  std::vector<video::SubtitleLanguage> expected{{"ab", "ab"}, {"De", "De"}, {"en", "English"}};
  EXPECT_EQ(info->subtitles, expected);
}

// An address is rewritten when its host is the player's, in any case, its path is a player page
// and its video id is not empty and has no character such as the hyphen in "x-1". Anything else
// comes back unchanged, even text that is no address.
TEST(VideoLookup, PlayerAddressesBecomeWatchAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://geo.dailymotion.com/player.html?video=x8abc12", "https://www.dailymotion.com/video/x8abc12"},
      {"https://GEO.dailymotion.com/player/x.html?a=1&video=x8abc12",
       "https://www.dailymotion.com/video/x8abc12"},
      {"https://geo.dailymotion.com/player.html?video=", "https://geo.dailymotion.com/player.html?video="},
      {"https://geo.dailymotion.com/player.html?video=x-1",
       "https://geo.dailymotion.com/player.html?video=x-1"},
      {"https://example.com/player.html?video=x8abc12", "https://example.com/player.html?video=x8abc12"},
      {"https://geo.dailymotion.com/embed?video=x8abc12", "https://geo.dailymotion.com/embed?video=x8abc12"},
      {"not an address", "not an address"},
  };
  for (auto [in, out] : cases)
    EXPECT_EQ(video::normalize_address(in), out) << in;
}

// Builds a format with picture and sound in MP4 unless told otherwise. The bitrate and the frame
// rate stay unset; tests that need them assign them afterwards.
VideoFormat format(std::string id, std::optional<std::uint32_t> height, std::optional<std::uint64_t> size,
                   bool video = true, bool audio = true, std::string ext = "mp4") {
  VideoFormat f;
  f.format_id = std::move(id);
  f.height = height;
  f.size = size;
  f.has_video = video;
  f.has_audio = audio;
  f.ext = std::move(ext);
  return f;
}

// Covers the merge of separate picture and sound, the choice between two formats of one height,
// and the size estimates for converted audio, first with ffmpeg and then without.
TEST(FormatChoices, HeightsBestAudioAndConversions) {
  VideoInfo info;
  info.duration = 100;
  info.formats = {format("v1", 1080, 100000000, true, false),
                  format("a1", std::nullopt, 5000000, false, true, "m4a"),
                  format("v2", 720, 10, true, true, "webm"), format("v3", 720, 20, true, true, "mp4")};
  info.formats[0].fps = 59.94;
  auto with = video::format_choices(info, true);
  // Stops the test here if the list is too short, as the lines below index into it.
  ASSERT_GE(with.size(), 4u);
  // v1 has no sound, so its size is added to that of the best audio: 100000000 + 5000000 =
  // 105000000. The frame rate 59.94 is shown as 60.
  EXPECT_EQ(with[0],
            (FormatChoice{"1080p 60fps MP4", "bv*[height=1080]+ba/b[height=1080]", "mp4", 105000000}));
  // v2 and v3 are both 720 high and make one choice, taken from v3, the MP4 of size 20, and not
  // from the WebM of size 10.
  EXPECT_EQ(with[1].label, "720p MP4");
  EXPECT_EQ(with[1].size, 20u);
  EXPECT_EQ(with[2], (FormatChoice{"Audio only original M4A", "ba", "m4a", 5000000}));
  std::vector<std::pair<std::string, std::uint64_t>> estimates;
  for (std::size_t i = 3; i < with.size(); ++i)
    estimates.emplace_back(with[i].selector, with[i].size.value_or(0));
  // Estimates are duration times bitrate, not the source's size: 100 s at 320 kbit/s is 100 *
  // 320000 / 8 = 4000000 bytes. In the same way 3062500 comes from 245 kbit/s for mp3:0, 2000000
  // from 160 for opus and 11250000 from 900 for flac.
  std::vector<std::pair<std::string, std::uint64_t>> expected{
      {"mp3:0", 3062500},   {"mp3:320", 4000000}, {"mp3:256", 3200000}, {"mp3:192", 2400000},
      {"mp3:128", 1600000}, {"opus:", 2000000},   {"flac:", 11250000}};
  EXPECT_EQ(estimates, expected);

  // Without ffmpeg only formats with picture and sound count, and nothing is
  // converted.
  auto without = video::format_choices(info, false);
  // The 1080 choice is gone because v1 has no sound and cannot be merged; the original audio
  // stays, as it needs no conversion.
  ASSERT_EQ(without.size(), 2u);
  EXPECT_EQ(without[0], (FormatChoice{"720p MP4", "b[height=720]", "mp4", 20}));
  EXPECT_EQ(without[1].selector, "ba");
}

// Without heights the formats are told apart by bitrate, the highest first, whatever their order
// in the record.
TEST(FormatChoices, FormatsWithoutHeight) {
  VideoInfo info;
  info.formats = {format("a", std::nullopt, 1), format("b", std::nullopt, 2)};
  info.formats[0].tbr = 800;
  info.formats[1].tbr = 1500;
  auto two = video::format_choices(info, false);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].label, "MP4 1500 kbps");
  EXPECT_EQ(two[1].label, "MP4 800 kbps");
  // 1500.2 is shown as 1500, the same label as format b, so the two become one choice, and a is
  // the one kept.
  info.formats[0].tbr = 1500.2;
  auto same = video::format_choices(info, false);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].selector, "a");
  // With a single format there is nothing to tell apart, so the label has no bitrate although tbr
  // is still set.
  info.formats.resize(1);
  EXPECT_EQ(video::format_choices(info, false)[0].label, "MP4");
}

// The text after the colon must be one of the known qualities: 320 becomes "320K", 0 stays "0",
// and 300 is refused though it is a number. The colon is needed even for opus and flac, which have
// no quality, and "MP3" in capitals is not recognised.
TEST(FormatChoices, AudioIdentifiers) {
  const std::pair<const char*, std::optional<video::AudioChoice>> cases[] = {
      {"mp3:0", video::AudioChoice{"0", "mp3"}},
      {"mp3:320", video::AudioChoice{"320K", "mp3"}},
      {"mp3:300", std::nullopt},
      {"mp3:", std::nullopt},
      {"mp3", std::nullopt},
      {"MP3:320", std::nullopt},
      {"opus:", video::AudioChoice{std::nullopt, "opus"}},
      {"flac:", video::AudioChoice{std::nullopt, "flac"}},
      {"opus", std::nullopt},
  };
  for (const auto& [selector, expected] : cases)
    EXPECT_EQ(video::audio_choice(selector), expected) << selector;
  // Either sign is enough: the selector "ba" makes a WebM audio, and an audio extension does so
  // for any selector, compared without regard to case.
  EXPECT_TRUE((FormatChoice{"", "ba", "webm", {}}.is_audio()));
  EXPECT_FALSE((FormatChoice{"", "b[height=720]", "mp4", {}}.is_audio()));
  EXPECT_TRUE((FormatChoice{"", "x", "M4A", {}}.is_audio()));
}

// The rows share `position`, which each call reads and moves on, so their order matters. The
// skipped ftp line uses up no number: the entries before and after it get 51 and 52. A given
// playlist_index of 60 replaces the expected 54, and counting goes on from there with 61.
TEST(Playlist, EntriesFromListingLines) {
  std::uint64_t position = 51;
  struct Case {
    const char* line;
    std::optional<std::uint64_t> index;
    const char* title;
    bool unavailable;
  };
  // A title is trimmed; when nothing is left the id takes its place, and without an id the address
  // does. Either a deleted-video title or an availability of needs_auth marks the entry
  // unavailable.
  const Case cases[] = {
      {R"({"url":"https://a/1","webpage_url":"https://a/w1","title":" One "})", 51, "One", false},
      {R"({"url":"ftp://a/2","title":"skipped"})", std::nullopt, "", false},
      {R"({"url":"https://a/3","title":"[Deleted video]"})", 52, "[Deleted video]", true},
      {R"({"url":"https://a/4","title":"x","availability":"needs_auth"})", 53, "x", true},
      {R"({"url":"https://a/5","title":"x","availability":"public","playlist_index":60})", 60, "x", false},
      {R"({"url":"https://a/6","title":"  ","id":"abc"})", 61, "abc", false},
      {R"({"url":"https://a/7"})", 62, "https://a/7", false},
      {R"(not json)", std::nullopt, "", false},
  };
  for (const Case& c : cases) {
    auto entry = playlist::entry_from_line(c.line, position, "https://a/list");
    ASSERT_EQ(entry.has_value(), c.index.has_value()) << c.line;
    if (!entry)
      continue;
    EXPECT_EQ(entry->index, *c.index) << c.line;
    EXPECT_EQ(entry->title, c.title) << c.line;
    EXPECT_EQ(entry->unavailable, c.unavailable) << c.line;
  }
  // A negative duration counts as unknown, while 0 is kept as a real length.
  std::uint64_t p = 1;
  EXPECT_EQ(playlist::entry_from_line(R"({"url":"https://a","duration":-1})", p, "https://l")->duration,
            std::nullopt);
  EXPECT_EQ(playlist::entry_from_line(R"({"url":"https://a","duration":0})", p, "https://l")->duration, 0.0);
}

// An entry's address is its page, unless that page is the listed one itself
// (a page of several videos), where its own address names the video.
TEST(Playlist, EntryAddresses) {
  struct Case {
    const char* line;
    const char* url;
  };
  const Case cases[] = {
      {R"({"url":"https://a","webpage_url":"https://w"})", "https://w"},
      {R"({"url":"https://l/1.mp4","webpage_url":"https://l"})", "https://l/1.mp4"},
      {R"({"webpage_url":"https://l"})", "https://l"},
      {R"({"url":"ftp://l/1.mp4","webpage_url":"https://l"})", "https://l"},
      {R"({"url":"https://l/1.mp4","webpage_url":"https://l/"})", "https://l/"},
  };
  for (const Case& c : cases) {
    std::uint64_t p = 1;
    auto entry = playlist::entry_from_line(c.line, p, "https://l");
    ASSERT_TRUE(entry) << c.line;
    EXPECT_EQ(entry->url, c.url) << c.line;
  }
}

TEST(Playlist, RangesNearTheLargestNumberDoNotWrap) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // Positions start at 1, so a first position of 0 is raised to it, and a missing end leaves the
  // range open. An end before the start is raised to the start: (10, 5) gives "10:10".
  EXPECT_EQ(playlist::items_range(0, std::nullopt), "1:");
  EXPECT_EQ(playlist::items_range(51, 100), "51:100");
  EXPECT_EQ(playlist::items_range(10, 5), "10:10");
  EXPECT_EQ(playlist::items_range(most, most), fmt::format("{}:{}", most, most));
  std::uint64_t position = 0;
  // The doubled braces are how fmt writes a single brace, so the result is plain JSON with the
  // largest number as its index.
  auto entry = playlist::entry_from_line(fmt::format(R"({{"url":"https://a","playlist_index":{}}})", most),
                                         position, "https://l");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->index, most);
  auto next = playlist::entry_from_line(R"({"url":"https://b"})", position, "https://l");
  EXPECT_EQ(next->index, most) << "the running position stays at the largest number instead of wrapping to 0";
}

// Seconds are rounded before they are split, so 59.5 becomes 60 and shows as "1:00", not "0:60".
// Hours appear from 3600 on, and minutes then get two digits. Negative values and NaN show as
// zero.
TEST(Playlist, DurationsForDisplay) {
  const std::pair<double, const char*> cases[] = {{0, "0:00"},     {59.4, "0:59"},        {59.5, "1:00"},
                                                  {3599, "59:59"}, {3600, "1:00:00"},     {36000, "10:00:00"},
                                                  {-5, "0:00"},    {std::nan(""), "0:00"}};
  for (auto [seconds, text] : cases)
    EXPECT_EQ(playlist::format_duration(seconds), text) << seconds;
}

} // namespace
} // namespace tov::tools

#include "tools/address_tests.hpp"

namespace tov::tools {
namespace {

TEST(AddressTests, QueryParametersAndPathSegments) {
  // value() throws on an address that does not parse, so a mistyped test address fails the test at
  // once.
  auto url = [](const char* text) { return url::Url::parse(text).value(); };
  // A parameter with an empty value counts as absent. Names are case-sensitive and compared after
  // percent-decoding, so %76 matches v. In the tags check the word must be the name, not the
  // value, as "q=tags" shows.
  EXPECT_FALSE(query_has_param(url("https://v.example/watch?v="), "v"));
  EXPECT_TRUE(query_has_param(url("https://v.example/watch?v=abc"), "v"));
  EXPECT_FALSE(query_has_param(url("https://v.example/watch?V=abc"), "v"));
  EXPECT_TRUE(query_has_param(url("https://v.example/watch?%76=abc"), "v"));
  EXPECT_FALSE(query_has_param(url("https://v.example/watch"), "v"));
  EXPECT_FALSE(query_has_tags(url("https://g.example/s?q=tags")));
  EXPECT_TRUE(query_has_tags(url("https://g.example/s?tags=cat+dog")));
  // An empty segment counts as numeric, since it has no character that is not a digit, but a list
  // without segments has no numeric one.
  std::string_view numeric[] = {"video", "12345"};
  std::string_view mixed[] = {"video", "123a"};
  std::string_view doubled[] = {"video", ""};
  EXPECT_TRUE(any_numeric_segment(numeric));
  EXPECT_FALSE(any_numeric_segment(mixed));
  EXPECT_TRUE(any_numeric_segment(doubled));
  EXPECT_FALSE(any_numeric_segment({}));
  // Needs a small v at the start and a dash later on: "video" lacks the dash and "V6-x" has a
  // capital. A missing or empty segment is refused too.
  EXPECT_TRUE(is_v_dash_segment("v6abc-title"));
  EXPECT_FALSE(is_v_dash_segment("video"));
  EXPECT_FALSE(is_v_dash_segment("V6-x"));
  EXPECT_FALSE(is_v_dash_segment(std::nullopt));
  EXPECT_FALSE(is_v_dash_segment(""));
}

// Each address goes through both checks, and no row expects both to hold. Many rows come in pairs
// that differ in one detail, such as a missing id, one segment too many or another scheme, and so
// mark where a site's rule ends.
TEST(AddressTests, VideoAndGalleryPagesBySiteRules) {
  // Hosts match in any case, as YOUTU.BE shows, but path words do not: "Category:" is a gallery
  // and "category:" is not. Extra segments are judged by site: allowed after shorts/x, refused
  // after youtu.be/abc. A direct link to a media file is neither kind of page.
  struct Case {
    const char* address;
    bool video;
    bool gallery;
  } cases[] = {
      {"https://www.youtube.com/watch?v=abc", true, false},
      {"https://m.youtube.com/shorts/x/y", true, false},
      {"https://www.youtube.com/watch", false, false},
      {"https://youtube.com/playlist?list=PL1", true, false},
      {"https://YOUTU.BE/abc", true, false},
      {"https://youtu.be/abc/def", false, false},
      {"https://www.instagram.com/p/abc", true, false},
      {"https://www.instagram.com/p", false, false},
      {"https://x.com/someone/status/123", true, false},
      {"https://vimeo.com/channels/staff/123456", true, false},
      {"https://vimeo.com/channels/staff", false, false},
      {"https://old.reddit.com/r/videos/comments/abc/title", true, false},
      {"https://rumble.com/v6abc-a-title.html", true, false},
      {"https://www.facebook.com/watch/?v=1", true, false},
      {"https://geo.dailymotion.com/player/x.html?video=x8", true, false},
      {"ftp://youtube.com/watch?v=abc", false, false},
      {"https://imgur.com/gallery/abc", false, true},
      {"https://imgur.com/gallery/abc/def", false, false},
      {"https://commons.wikimedia.org/wiki/Category:Sunsets", false, true},
      {"https://commons.wikimedia.org/wiki/category:Sunsets", false, false},
      {"https://someone.deviantart.com/art/picture.png", false, false},
      {"https://someone.deviantart.com/gallery", false, true},
      {"https://deviantart.com/deviantart.com", false, false},
      {"https://danbooru.donmai.us/posts?tags=cat", false, true},
      {"https://danbooru.donmai.us/posts", false, false},
      {"https://www.flickr.com/photos/someone", false, true},
      {"https://a-blog.tumblr.com/", false, true},
      {"https://files.example/video.mp4", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const auto address = url::Url::parse(c.address);
    // Has to stop the test on a failed parse, because the checks below dereference the result.
    ASSERT_TRUE(address);
    EXPECT_EQ(is_video_page(*address), c.video);
    EXPECT_EQ(is_gallery_page(*address), c.gallery);
  }
}

} // namespace
} // namespace tov::tools
