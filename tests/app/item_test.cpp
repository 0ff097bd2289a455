/*
 * Pins down the JSON text of a download item in both directions. Items are written out and
 * compared with fixture files or searched for fragments, and texts go through read_list_item,
 * whose refusals are compared word for word. Most inputs grow from one minimal object: item_with
 * appends optional keys to it and item_replacing swaps one piece of it, while full_item gives a
 * richly filled record. The tests cover the object form first, then the array form, and last the
 * bytes that are not UTF-8, where paths must survive unchanged and display texts need not.
 */
#include "app/model/item.hpp"

#include <ostream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model_support.hpp"

namespace tov::model {
namespace {

using test::CaseName;
using test::fixture;
using test::read_through;
using test::refused_by;
using test::written;

// The eight required keys, in the order they are written.
constexpr std::string_view k_required =
    R"("id": 1, "url": "https://example.com/a.pdf", "file_name": "a.pdf", )"
    R"("dest": "/home/u/Downloads/a.pdf", "downloaded": 0, )"
    R"("status": "Queued", "category": "Documents", "description": "")";

// The required keys end without a comma, so extra must bring its own at the front, as in `,
// "size": 5`. The doubled braces are how fmt writes a literal brace. With an empty extra this is
// the smallest object that reads.
std::string item_with(std::string_view extra) {
  return fmt::format("{{{}{}}}", k_required, extra);
}

// The required keys with one text replaced.
std::string item_replacing(std::string_view from, std::string_view to) {
  // Only the first match is replaced, so from must be long enough to hit the right place: "a.pdf"
  // alone would change the url. It must also occur, since replace() throws std::out_of_range when
  // find() gives npos.
  std::string text = item_with("");
  return text.replace(text.find(from), from.size(), to);
}

// The values differ from the defaults, so a field that the writer or the reader forgets shows up
// against the fixture or in the round trip. The parts are filled by position: a member inserted
// into the middle of one of those structs shifts the values after it.
Item full_item() {
  Item item;
  item.id = 42;
  item.url = "https://example.com/files/archive.zip";
  item.file_name = "archive.zip";
  item.dest = "/home/u/Downloads/Compressed/archive.zip";
  item.size = 1048576;
  item.downloaded = 524288;
  item.status = DownloadStatus::stopped;
  item.category = Category::custom(3);
  item.description = "nightly build";
  item.last_try = "Mar 05 14:03:09 2026";
  item.error = "connection reset";
  item.resumable = true;
  // Four bytes are enough here although a SHA-256 digest has 32: the round trip shows that the
  // reader does not hold the length against the algorithm. The leading 0x00 would reveal a writer
  // that drops zero digits.
  item.checksum = verify::Hash{verify::HashAlgo::sha256, {0x00, 0xFF, 0x10, 0xAB}};
  item.added = "Mar 05 14:00:00 2026";
  item.own_limit = 65536;
  item.video = VideoSpec{"bestvideo+bestaudio", Subs{{"en", "de"}, true, false}};
  item.torrent = TorrentSpec{"0123456789abcdef0123456789abcdef01234567",
                             std::vector<std::uint64_t>{0, 2},
                             "/home/u/Downloads/Torrents",
                             1000,
                             3600,
                             2048,
                             true,
                             false};
  item.gallery = GallerySpec{20};
  item.log = {{1700000000, "Added with Add URL"}, {1700000100, "Stopped"}};
  item.name_from_url = true;
  item.package = PackageTag{7, "Release files", true, false};
  item.server = Seen{IpAddress::parse("2001:db8::1"), 35, true, "Cloudflare"};
  item.direct = true;
  item.remote = RemoteSpec{3, "T-981", "/home/u/Downloads/cloud"};
  return item;
}

// ---- the written form ------------------------------------------------------

TEST(ItemRecord, EveryFieldIsWrittenInDeclarationOrder) {
  // The whole text is compared, so a changed key order or spacing fails here just as a changed
  // value does, and item_full.json has to change along with the writer.
  EXPECT_EQ(written(full_item()), fixture("item_full.json"));
}

TEST(ItemRecord, AbsentValuesAreNullOrLeftOut) {
  // video and torrent stay as null; gallery, package, server, remote,
  // name_from_url and direct are left out.
  Item item = read_through<read_list_item>(item_with("")).value();
  EXPECT_EQ(written(item), fixture("item_plain.json"));
}

TEST(ItemRecord, WrittenItemsReadBackTheSame) {
  // The two ends of the range: a richly filled item and one with nothing optional. Comparing the
  // second writing as text as well catches a value that compares equal but is written differently.
  for (const Item& item : {full_item(), read_through<read_list_item>(item_with("")).value()}) {
    const std::string text = written(item);
    Item back = read_through<read_list_item>(text).value();
    EXPECT_EQ(back, item) << text;
    EXPECT_EQ(written(back), text);
  }
}

TEST(ItemRecord, RunTimeStateIsNeverWrittenAndStartsEmpty) {
  // The run-time values make is_saved() false, yet written() still returns the full record,
  // identical to the fixture. The writer therefore does not look at is_saved(); code that must
  // keep such an item out of a file has to ask before writing.
  Item item = full_item();
  item.runtime.speed = 1234.5;
  item.runtime.private_request = true;
  EXPECT_FALSE(item.is_saved());
  EXPECT_EQ(written(item), fixture("item_full.json"));
  Item back = read_through<read_list_item>(fixture("item_full.json")).value();
  EXPECT_EQ(back.runtime, ItemRuntime{});
  EXPECT_TRUE(back.is_saved());
}

// ---- reading the object form -----------------------------------------------

TEST(ItemRecord, OnlyTheRequiredKeysGiveTheDefaults) {
  Item item = read_through<read_list_item>(item_with("")).value();
  EXPECT_EQ(item.id, 1u);
  EXPECT_EQ(item.category, Category{CategoryKind::documents});
  EXPECT_EQ(item.description, "");
  // A size that was not given stays distinct from a size of 0, and likewise for the other optional
  // values below.
  EXPECT_EQ(item.size, std::nullopt);
  EXPECT_EQ(item.last_try, std::nullopt);
  EXPECT_EQ(item.error, std::nullopt);
  EXPECT_EQ(item.resumable, std::nullopt);
  EXPECT_EQ(item.checksum, std::nullopt);
  EXPECT_EQ(item.added, std::nullopt);
  EXPECT_EQ(item.own_limit, std::nullopt);
  EXPECT_FALSE(item.video || item.torrent || item.gallery || item.package || item.server || item.remote);
  EXPECT_TRUE(item.log.empty());
  EXPECT_FALSE(item.name_from_url);
  EXPECT_FALSE(item.direct);
}

TEST(ItemRecord, KeyOrderAndUnknownKeysDoNotMatter) {
  // The unknown key holds a string with closing brackets in it, "}]", so the reader must skip the
  // value as JSON; counting brackets alone would end it too early. The unknown keys stand both
  // before and between the known ones.
  const std::string shuffled = R"({"zz": {"a": [1, {"b": [[], {}, "}]"]}], "c": null}, "description": "",
    "category": "Documents", "status": "Queued", "downloaded": 0, "dest": "/home/u/Downloads/a.pdf",
    "later_key": [null, true, 1.5], "file_name": "a.pdf", "url": "https://example.com/a.pdf", "id": 1})";
  EXPECT_EQ(read_through<read_list_item>(shuffled).value(),
            read_through<read_list_item>(item_with("")).value());
}

// Null is accepted for these parts, but not for every key that may be missing: the cases below
// refuse it for log and name_from_url.
TEST(ItemRecord, NullPartsReadAsAbsentAndAreThenLeftOut) {
  Item item = read_through<read_list_item>(
                  item_with(R"(, "gallery": null, "package": null, "server": null, "remote": null)"))
                  .value();
  EXPECT_FALSE(item.gallery || item.package || item.server || item.remote);
  EXPECT_EQ(written(item), fixture("item_plain.json"));
}

// The text is an owned string because many cases build it with item_with or item_replacing, whose
// results are temporaries. GoogleTest finds PrintTo through the friend declaration and shows the
// JSON of a failing case instead of its raw bytes.
struct Case {
  std::string_view name;
  std::string text;
  std::string expected;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }
};

class ItemReading : public testing::TestWithParam<Case> {};

// refused_by gives "ok" for a text that reads, so accepted and refused inputs share one table. The
// wording of a message is part of the test.
TEST_P(ItemReading, IsStrict) {
  EXPECT_EQ(refused_by<read_list_item>(GetParam().text), GetParam().expected);
}

// GoogleTest needs case names that are unique and made of letters, digits and underscores. Some
// results are less obvious than others: 18446744073709551616 is 2^64, one more than 64 bits hold,
// so it arrives as a floating point number and is reported rounded. A log entry that is too short
// is refused by its length, but one that is too long by the characters left after its second
// value. A status may also be an object with the variant as its key, provided that the value is
// null.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemReading,
    testing::Values(
        Case{"empty_description_is_valid", item_with(""), "ok"},
        Case{"missing_description",
             R"({"id": 1, "url": "u", "file_name": "f", "dest": "/d", "downloaded": 0, "status": "Queued",
                 "category": "General"})",
             "missing field `description`"},
        // Checked in the order id, url, file_name, dest, downloaded, status, category, description.
        Case{"missing_url_and_dest_names_url",
             R"({"id": 1, "file_name": "f", "downloaded": 0, "status": "Queued", "category": "General",
                 "description": ""})",
             "missing field `url`"},
        Case{"missing_downloaded_before_status", R"({"id": 1, "url": "u", "file_name": "f", "dest": "/d"})",
             "missing field `downloaded`"},
        Case{"duplicate_even_when_equal", item_with(R"(, "size": 5, "size": 5)"), "duplicate field `size`"},
        Case{"duplicate_required", item_with(R"(, "id": 1)"), "duplicate field `id`"},
        Case{"status_as_object", item_replacing(R"("Queued")", R"({"Stopped": null})"), "ok"},
        Case{"status_object_with_value", item_replacing(R"("Queued")", R"({"Stopped": 1})"),
             "invalid type: integer `1`, expected unit"},
        Case{"status_waiting", item_replacing("Queued", "Waiting"),
             "unknown variant `Waiting`, expected one of `Queued`, `Downloading`, `Stopped`, `Complete`, "
             "`Error`"},
        Case{"status_lower_case", item_replacing("Queued", "queued"),
             "unknown variant `queued`, expected one of `Queued`, `Downloading`, `Stopped`, `Complete`, "
             "`Error`"},
        Case{"null_status", item_replacing(R"("Queued")", "null"),
             "invalid type: null, expected enum DownloadStatus"},
        Case{"negative_downloaded", item_replacing(R"("downloaded": 0)", R"("downloaded": -1)"),
             "invalid value: integer `-1`, expected u64"},
        Case{"fractional_size", item_with(R"(, "size": 10.5)"),
             "invalid type: floating point `10.5`, expected u64"},
        Case{"size_past_64_bits", item_with(R"(, "size": 18446744073709551616)"),
             "invalid type: floating point `18446744073709552000.0`, expected u64"},
        Case{"null_log", item_with(R"(, "log": null)"), "invalid type: null, expected a sequence"},
        Case{"null_name_from_url", item_with(R"(, "name_from_url": null)"),
             "invalid type: null, expected a boolean"},
        Case{"log_entry_of_one", item_with(R"(, "log": [[1700000000]])"),
             "invalid length 1, expected a tuple of size 2"},
        Case{"log_entry_of_three", item_with(R"(, "log": [[1700000000, "Added", 1]])"),
             "trailing characters"},
        Case{"log_entry_negative_time", item_with(R"(, "log": [[-1, "Added"]])"),
             "invalid value: integer `-1`, expected u64"},
        Case{"resumable_as_text", item_with(R"(, "resumable": "yes")"),
             "invalid type: string \"yes\", expected a boolean"},
        Case{"checksum_unknown_algorithm", item_with(R"(, "checksum": {"algo": "sha256", "value": "00"})"),
             "unknown variant `sha256`, expected one of `Crc32`, `Md5`, `Sha1`, `Sha256`, `Sha512`"},
        Case{"checksum_without_value", item_with(R"(, "checksum": {"algo": "Md5"})"),
             "missing field `value`"},
        Case{"checksum_odd_hex", item_with(R"(, "checksum": {"algo": "Md5", "value": "abc"})"),
             "invalid value: string \"abc\", expected an even number of hex digits"},
        Case{"not_an_item", R"("item")", "invalid type: string \"item\", expected struct Item"}),
    CaseName{});

TEST(ItemRecord, LogEntriesReadInFull) {
  Item item = read_through<read_list_item>(item_with(R"(, "log": [[1700000000, "Added"]])")).value();
  EXPECT_EQ(item.log, (std::vector<LogEntry>{{1700000000, "Added"}}));

  // The limit of 50 applies when lines are added, not when they are read.
  std::string entries;
  // Entry i gets the time 1700000000 + i, so the last of the sixty has 1700000059. The separator
  // is left out before the first entry, as JSON allows no leading comma.
  for (int i = 0; i < 60; ++i)
    entries += fmt::format("{}[{}, \"line {}\"]", i ? ", " : "", 1700000000 + i, i);
  item = read_through<read_list_item>(item_with(fmt::format(R"(, "log": [{}])", entries))).value();
  ASSERT_EQ(item.log.size(), 60u);
  EXPECT_EQ(item.log.back(), (LogEntry{1700000059, "line 59"}));
}

// ---- the array form --------------------------------------------------------

constexpr std::string_view k_twelve =
    R"(1, "https://example.com/a.pdf", "a.pdf", "/home/u/Downloads/a.pdf", null, 0, "Queued", "Documents", "", )"
    R"(null, null, null)";

// In this form position alone decides the meaning. The order is that of the struct, not of the
// required keys above: size stands fifth, before downloaded, and last_try, error and resumable
// close the twelve, so values that an object may omit must be spelled out as null.
TEST(ItemRecord, ArrayFormNeedsTheFirstTwelveValues) {
  EXPECT_EQ(read_through<read_list_item>(fmt::format("[{}]", k_twelve)).value(),
            read_through<read_list_item>(item_with("")).value());

  // Eleven values: `resumable` takes null but has no default here.
  EXPECT_EQ(
      refused_by<read_list_item>(R"([1, "u", "f", "/d", null, 0, "Queued", "General", "", null, null])"),
      "invalid length 11, expected struct Item with 25 elements");
  EXPECT_EQ(refused_by<read_list_item>("[]"), "invalid length 0, expected struct Item with 25 elements");
}

// The text holds 24 values, the twelve and twelve more, with null keeping the place of the absent
// parts so that later ones do not shift. Leaving out the 25th is accepted. The last check cuts off
// the closing bracket and appends a 25th and a 26th value; the surplus one causes the refusal.
TEST(ItemRecord, ArrayFormTakesEveryValueInOrder) {
  const std::string every = fmt::format(
      R"([{}, {{"algo": "Md5", "value": "AB"}}, "Jan 01 00:00:00 2026", 10, null, null, {{"limit": 0}},)"
      R"( [[5, "x"]], true, null, null, true, null])",
      k_twelve);
  Item item = read_through<read_list_item>(every).value();
  EXPECT_EQ(item.checksum, (verify::Hash{verify::HashAlgo::md5, {0xAB}}));
  EXPECT_EQ(item.added, "Jan 01 00:00:00 2026");
  EXPECT_EQ(item.own_limit, 10u);
  // A limit of 0 is still a gallery part, unlike the null that stands for none.
  EXPECT_EQ(item.gallery, GallerySpec{0});
  EXPECT_EQ(item.log, (std::vector<LogEntry>{{5, "x"}}));
  EXPECT_TRUE(item.name_from_url);
  EXPECT_TRUE(item.direct);

  // The 25th value, what a download asked for again replaces, is the last.
  EXPECT_EQ(
      refused_by<read_list_item>(every.substr(0, every.size() - 1) + R"(, {"device": 1, "inode": 2}, 0])"),
      "trailing characters");
}

// ---- file names and texts that are not UTF-8 -------------------------------

TEST(ItemRecord, PathThatIsNotUtf8IsStoredLosslessly) {
  // A Latin-1 "é" and a stray continuation byte: a real Linux file name.
  const std::string name = "caf\xE9 \x80.txt";
  Item item = read_through<read_list_item>(item_with("")).value();
  item.file_name = name;
  item.dest = std::filesystem::path("/home/u/Downloads/\xFF\xFE") / name;
  item.torrent =
      TorrentSpec{"h", std::nullopt, std::filesystem::path("/t/\xC3"), 0, 0, std::nullopt, false, true};
  // ED A0 80 would decode to U+D800, half of a surrogate pair, so its three bytes are escaped one
  // by one.
  item.remote = RemoteSpec{1, std::nullopt, std::filesystem::path("/r/\xED\xA0\x80")};

  const std::string text = written(item);
  EXPECT_NE(text.find(R"("file_name": "caf\u0000e9 \u000080.txt")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("dest": "/home/u/Downloads/\u0000ff\u0000fe/caf\u0000e9 \u000080.txt")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("folder": "/t/\u0000c3")"), std::string::npos) << text;
  // An encoded surrogate is not UTF-8 either.
  EXPECT_NE(text.find(R"("folder": "/r/\u0000ed\u0000a0\u000080")"), std::string::npos) << text;

  Item back = read_through<read_list_item>(text).value();
  EXPECT_EQ(back.file_name, name);
  // native() compares the stored bytes. Comparing the paths themselves goes element by element and
  // would let a difference such as a doubled slash pass.
  EXPECT_EQ(back.dest.native(), item.dest.native());
  EXPECT_EQ(back.torrent->folder.native(), "/t/\xC3");
  EXPECT_EQ(back.remote->folder.native(), "/r/\xED\xA0\x80");
  EXPECT_EQ(back, item);
}

// The counterpart of the test above: valid sequences of several bytes get no byte escapes, and the
// quotes get only the backslash that JSON itself requires.
TEST(ItemRecord, ValidUtf8PathsAreWrittenAsPlainStrings) {
  Item item = read_through<read_list_item>(item_with("")).value();
  item.file_name = "Résumé \"final\" 日本.pdf";
  item.dest = "/home/u/Downloads/Résumé \"final\" 日本.pdf";
  const std::string text = written(item);
  EXPECT_NE(text.find(R"("dest": "/home/u/Downloads/Résumé \"final\" 日本.pdf")"), std::string::npos) << text;
  EXPECT_EQ(read_through<read_list_item>(text).value(), item);
}

// Views are enough here because the texts are literals. They are raw literals, so the backslash
// and its digits reach the JSON parser unchanged instead of being turned into a NUL by the C++
// compiler.
struct EscapeCase {
  std::string_view name;
  std::string_view dest; // as it stands in the JSON text
  friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.dest; }
};

class ItemPathEscapes : public testing::TestWithParam<EscapeCase> {};

// Only the escapes the writer makes read back: every path has one form.
TEST_P(ItemPathEscapes, OtherUsesOfNulAreRefused) {
  // The full path occurs only in dest, so the url and the file name stay valid and the refusal can
  // come only from the escape.
  const std::string text = item_replacing("/home/u/Downloads/a.pdf", GetParam().dest);
  EXPECT_EQ(refused_by<read_list_item>(text),
            "invalid value: a malformed byte escape, expected a path string");
}

// A second spelling of the same path would read and then be written differently. FF in capitals
// would double the lower-case form, 41 is the letter A, which needs no escape, and 00 would bring
// in the NUL that the writer refuses. The pair c3 a9 has well-formed digits; only the decoded
// bytes together show that no escape was due.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemPathEscapes,
    testing::Values(EscapeCase{"bare_nul", R"(/a\u0000)"}, EscapeCase{"one_digit", R"(/a\u0000f)"},
                    EscapeCase{"upper_case_digits", R"(/a\u0000FF)"}, EscapeCase{"not_hex", R"(/a\u0000zz)"},
                    EscapeCase{"escaped_ascii", R"(/a\u000041)"}, EscapeCase{"escaped_nul", R"(/a\u000000)"},
                    // c3 a9 is a valid "é": it is never escaped.
                    EscapeCase{"escaped_valid_sequence", R"(/a\u0000c3\u0000a9)"}),
    CaseName{});

TEST(ItemRecord, PathWithNulByteIsNotWritten) {
  Item item = read_through<read_list_item>(item_with("")).value();
  // The explicit length of 4 keeps the NUL and the b after it; without it the string would end at
  // "/a".
  item.dest = std::filesystem::path(std::string("/a\0b", 4));
  // A failed writing comes back from written() as text with "failed: " in front, so it can be
  // compared like a result.
  EXPECT_EQ(written(item), "failed: path contains a NUL character");
}

// Unlike a path, these texts are only shown, so the loss is accepted: each bad byte here becomes
// one U+FFFD, and the original cannot be recovered. That is why the fields are compared with the
// replaced texts and not the whole item with the one written.
TEST(ItemRecord, DisplayTextsThatAreNotUtf8AreWrittenWithReplacements) {
  Item item = read_through<read_list_item>(item_with("")).value();
  item.description = "bad \xFF byte";
  // A hex escape in C++ runs on for as long as hex digits follow. It ends correctly here because j
  // and the space are none; a letter from a to f would be swallowed.
  item.error = "550 fichier d\xE9j\xE0 pris";
  item.log = {{1, "FTP: \xC3"}};
  const std::string text = written(item);
  Item back = read_through<read_list_item>(text).value();
  EXPECT_EQ(back.description, "bad \uFFFD byte");
  EXPECT_EQ(back.error, "550 fichier d\uFFFDj\uFFFD pris");
  EXPECT_EQ(back.log, (std::vector<LogEntry>{{1, "FTP: \uFFFD"}}));
}

} // namespace
} // namespace tov::model
