/*
 * Pins the JSON form of the optional parts of a download: what may be left out, how bad input is
 * refused, and what is written back. Text is read in two ways: json::read gives the bare type,
 * while read_through runs a part's own reader, whose result can also be "no part". For bad input
 * the tables compare the whole refusal message, with "ok" standing for accepted text, so both
 * outcomes fit in one table. The tests share no state and can run in any order.
 */
#include "app/model/parts.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "model_support.hpp"

namespace tov::model {
namespace {

using test::CaseName;
using test::read_through;
using test::refusal;
using test::refused_by;
using test::written;

// Only the two required keys are given. The defaults matter for stored data that lacks the other
// keys: changing one here changes what such text means.
TEST(TorrentPart, MissingKeysTakeTheirDefaults) {
  TorrentSpec spec = json::read<TorrentSpec>(R"({"hash": "ab", "folder": "/t"})").value();
  EXPECT_EQ(spec.files, std::nullopt);
  EXPECT_EQ(spec.uploaded, 0u);
  EXPECT_EQ(spec.seeded_secs, 0u);
  EXPECT_EQ(spec.upload_limit, std::nullopt);
  EXPECT_FALSE(spec.in_order);
  EXPECT_TRUE(spec.ends_first); // true, not false, when missing
}

// No choice and a choice of no files must stay apart. A missing key and null both give nullopt,
// while [] gives a list that is there but empty.
TEST(TorrentPart, NoChoiceAndAnEmptyChoiceDiffer) {
  // The extra text goes in after the folder, so it has to bring its own leading comma, or be
  // empty.
  auto files = [](std::string_view extra) {
    return json::read<TorrentSpec>(std::string(R"({"hash": "ab", "folder": "/t")") + std::string(extra) + "}")
        .value()
        .files;
  };
  EXPECT_EQ(files(""), std::nullopt);
  EXPECT_EQ(files(R"(, "files": null)"), std::nullopt);
  EXPECT_EQ(files(R"(, "files": [])"), std::vector<std::uint64_t>{});
}

// The array form goes by position and may stop early where the rest have defaults: ["best"] leaves
// out the subtitles, and [["en"], true] leaves the third field false. Subs has no required field,
// so even [] is accepted, whereas a video part refuses [] for want of its selector.
TEST(VideoPart, OnlySelectorGivesTheEmptySubtitleChoice) {
  EXPECT_EQ(json::read<VideoSpec>(R"({"selector": "best"})").value(), (VideoSpec{"best", Subs{}}));
  EXPECT_EQ(json::read<VideoSpec>(R"(["best"])").value(), (VideoSpec{"best", Subs{}}));
  EXPECT_EQ(json::read<Subs>("[]").value(), Subs{});
  EXPECT_EQ(json::read<Subs>(R"([["en"], true])").value(), (Subs{{"en"}, true, false}));
}

// No field is required here, so both empty forms give the default value. That is still a part,
// unlike null, which the part's own reader takes as none.
TEST(SeenPart, EmptyObjectAndEmptyArrayReadAsNothingKnown) {
  EXPECT_EQ(json::read<Seen>("{}").value(), Seen{});
  EXPECT_EQ(json::read<Seen>("[]").value(), Seen{});
}

// Zero is a limit in its own right and must not be folded into "no limit", which is what null and
// a missing key mean.
TEST(GalleryPart, LimitZeroStaysZero) {
  EXPECT_EQ(json::read<GallerySpec>(R"({"limit": 0})").value(), GallerySpec{0});
  EXPECT_EQ(json::read<GallerySpec>(R"({"limit": null})").value(), GallerySpec{});
  EXPECT_EQ(json::read<GallerySpec>("{}").value(), GallerySpec{});
}

// In an object the key names tell what is absent. In an array only the position does, so the null
// has to be written out: in [2, "/c"] the folder would stand in the place of the transfer.
TEST(RemotePart, TransferMayBeMissingInTheObjectOnly) {
  EXPECT_EQ(json::read<RemoteSpec>(R"({"account": 2, "folder": "/c"})").value(),
            (RemoteSpec{2, std::nullopt, "/c"}));
  EXPECT_EQ(json::read<RemoteSpec>(R"([2, null, "/c"])").value(), (RemoteSpec{2, std::nullopt, "/c"}));
}

struct PartCase {
  std::string_view name;
  // A plain function pointer, so that readers of different part types fit in one table. It takes
  // the JSON text and returns "ok" or the refusal.
  std::string (*read)(std::string_view);
  std::string_view text;
  std::string expected;
  // GoogleTest finds this by argument-dependent lookup and prints the JSON of a failing case
  // instead of the raw bytes of the struct.
  friend void PrintTo(const PartCase& c, std::ostream* os) { *os << c.text; }
};

class PartReading : public testing::TestWithParam<PartCase> {};

TEST_P(PartReading, IsStrict) {
  // The comparison is exact, so a changed wording, field name or element count fails here as well.
  EXPECT_EQ(GetParam().read(GetParam().text), GetParam().expected);
}

// A few pairs mark the borders. 4294967295 is the largest 32-bit value and passes; one more is
// refused. ["ab"] stops before the files, which an array must spell out, while ["ab", null, "/t"]
// reaches the folder and leaves the other five fields to their defaults. A repeated key is refused
// even when both values are equal. GoogleTest wants case names that are unique within the suite
// and made of letters, digits and underscores, so keep to that when adding one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartReading,
    testing::Values(
        PartCase{"torrent_without_folder", refused_by<read_torrent_spec>, R"({"hash": "ab"})",
                 "missing field `folder`"},
        PartCase{"torrent_without_hash", refused_by<read_torrent_spec>, R"({"folder": "/t"})",
                 "missing field `hash`"},
        PartCase{"torrent_array_needs_files", refused_by<read_torrent_spec>, R"(["ab"])",
                 "invalid length 1, expected struct TorrentSpec with 8 elements"},
        PartCase{"torrent_array_of_three", refused_by<read_torrent_spec>, R"(["ab", null, "/t"])", "ok"},
        PartCase{"torrent_negative_file", refused_by<read_torrent_spec>,
                 R"({"hash": "ab", "folder": "/t", "files": [-1]})",
                 "invalid value: integer `-1`, expected u64"},
        PartCase{"torrent_duplicate", refused_by<read_torrent_spec>,
                 R"({"hash": "ab", "folder": "/t", "hash": "ab"})", "duplicate field `hash`"},
        PartCase{"video_without_selector", refused_by<read_video_spec>, R"({"subs": {}})",
                 "missing field `selector`"},
        PartCase{"video_null_subs", refused_by<read_video_spec>, R"({"selector": "best", "subs": null})",
                 "invalid type: null, expected struct Subs"},
        PartCase{"video_empty_array", refused_by<read_video_spec>, "[]",
                 "invalid length 0, expected struct VideoSpec with 2 elements"},
        PartCase{"subs_lang_not_text", refusal<Subs>, R"({"langs": [1]})",
                 "invalid type: integer `1`, expected a string"},
        PartCase{"package_without_name", refused_by<read_package_tag>,
                 R"({"id": 1, "extract": true, "delete_after": false})", "missing field `name`"},
        PartCase{"package_without_extract", refused_by<read_package_tag>,
                 R"({"id": 1, "name": "p", "delete_after": false})", "missing field `extract`"},
        PartCase{"package_without_delete_after", refused_by<read_package_tag>,
                 R"({"id": 1, "name": "p", "extract": true})", "missing field `delete_after`"},
        PartCase{"package_without_id", refused_by<read_package_tag>,
                 R"({"name": "p", "extract": true, "delete_after": false})", "missing field `id`"},
        PartCase{"package_array_of_three", refused_by<read_package_tag>, R"([1, "p", true])",
                 "invalid length 3, expected struct PackageTag with 4 elements"},
        PartCase{"remote_without_account", refused_by<read_remote_spec>, R"({"folder": "/c"})",
                 "missing field `account`"},
        PartCase{"remote_without_folder", refused_by<read_remote_spec>, R"({"account": 1})",
                 "missing field `folder`"},
        PartCase{"remote_array_needs_transfer", refused_by<read_remote_spec>, "[1]",
                 "invalid length 1, expected struct RemoteSpec with 3 elements"},
        PartCase{"ipv4", refused_by<read_seen>, R"({"ip": "192.168.0.1"})", "ok"},
        PartCase{"ipv6", refused_by<read_seen>, R"({"ip": "::1"})", "ok"},
        PartCase{"ip_no_address", refused_by<read_seen>, R"({"ip": "example.com"})",
                 "invalid IP address syntax"},
        PartCase{"ip_short_ipv4", refused_by<read_seen>, R"({"ip": "10.1"})", "invalid IP address syntax"},
        PartCase{"ip_leading_zero", refused_by<read_seen>, R"({"ip": "010.0.0.1"})",
                 "invalid IP address syntax"},
        PartCase{"ip_with_zone", refused_by<read_seen>, R"({"ip": "fe80::1%eth0"})",
                 "invalid IP address syntax"},
        PartCase{"ip_with_port", refused_by<read_seen>, R"({"ip": "1.2.3.4:80"})",
                 "invalid IP address syntax"},
        PartCase{"ip_number", refused_by<read_seen>, R"({"ip": 3})",
                 "invalid type: integer `3`, expected IP address"},
        PartCase{"rtt_largest", refused_by<read_seen>, R"({"rtt_ms": 4294967295})", "ok"},
        PartCase{"rtt_too_large", refused_by<read_seen>, R"({"rtt_ms": 4294967296})",
                 "invalid value: integer `4294967296`, expected u32"},
        PartCase{"gallery_negative_limit", refused_by<read_gallery_spec>, R"({"limit": -1})",
                 "invalid value: integer `-1`, expected u64"}),
    CaseName{});

// There is no name field, so GoogleTest numbers these cases; a new one put in the middle shifts
// the numbers after it.
struct AddressCase {
  std::string_view text;
  std::string_view written;
  friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.text; }
};

class IpAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(IpAddresses, AreWrittenInTheirStandardForm) {
  std::optional<IpAddress> address = IpAddress::parse(GetParam().text);
  // Must stop the test here, since the next line dereferences the result.
  ASSERT_TRUE(address);
  EXPECT_EQ(address->to_string(), GetParam().written);
  // The standard form has to parse back to the same address: "2001:DB8:0:0:0:0:0:1" becomes
  // "2001:db8::1", and both mean one value. Without this, an address could change when saved and
  // loaded.
  EXPECT_EQ(IpAddress::parse(address->to_string()), address);
}

// In "1:0:0:2:0:0:0:3" the runs of zeros are two and three fields long, so the second is
// shortened. The dotted ending belongs to the ::ffff: prefix: there 0102:0304 is the bytes 1, 2, 3
// and 4, while "::1:2" stays in hexadecimal.
INSTANTIATE_TEST_SUITE_P(Cases, IpAddresses,
                         testing::Values(AddressCase{"192.168.0.1", "192.168.0.1"}, AddressCase{"::1", "::1"},
                                         AddressCase{"::", "::"},
                                         AddressCase{"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
                                         // A single zero field is not shortened; the first longest run is.
                                         AddressCase{"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
                                         AddressCase{"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
                                         AddressCase{"::1:2", "::1:2"},
                                         AddressCase{"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
                                         AddressCase{"::ffff:0102:0304", "::ffff:1.2.3.4"}));

// The values are picked so that a dropped or defaulted field shows up as a difference. When a part
// gains a field, give it a value here that isn't its default.
TEST(Parts, EveryPartReadsBackAsWritten) {
  const VideoSpec video{"bv*+ba/b", Subs{{"en", "pt-BR"}, true, true}};
  // The empty file list must not come back as no choice, and the last field is false because a
  // missing key would read as true.
  const TorrentSpec torrent{
      "0123456789abcdef0123456789abcdef01234567", std::vector<std::uint64_t>{}, "/t", 1, 2, 3, true, false};
  const GallerySpec gallery{5};
  // The id is the largest 64-bit value, which a detour through a floating-point number would not
  // keep.
  const PackageTag package{18446744073709551615u, "Disk images", false, true};
  // A round trip time of 0 is a known value and must not turn into null.
  const Seen seen{IpAddress::parse("10.0.0.2"), 0, false, std::nullopt};
  const RemoteSpec remote{7, "xyz", "/cloud"};
  // Through each part's own reader, as the list reads them.
  EXPECT_EQ(read_through<read_video_spec>(written(video)).value(), video);
  EXPECT_EQ(read_through<read_torrent_spec>(written(torrent)).value(), torrent);
  EXPECT_EQ(read_through<read_gallery_spec>(written(gallery)).value(), gallery);
  EXPECT_EQ(read_through<read_package_tag>(written(package)).value(), package);
  EXPECT_EQ(read_through<read_seen>(written(seen)).value(), seen);
  EXPECT_EQ(read_through<read_remote_spec>(written(remote)).value(), remote);
  // Even a part with nothing known is written as an object, so it reads back as a part and not as
  // none.
  EXPECT_EQ(read_through<read_seen>(written(Seen{})).value(), Seen{});
}

// Absent values keep their keys, so the written text has the same keys in the same order whatever
// is known. The readers take these nulls back as absent. The comparison covers the indentation
// too.
TEST(Parts, AbsentValuesInsideAPartAreWrittenAsNull) {
  EXPECT_EQ(written(Seen{}),
            "{\n  \"ip\": null,\n  \"rtt_ms\": null,\n  \"proxied\": false,\n  \"cdn\": null\n}");
  EXPECT_EQ(written(GallerySpec{}), "{\n  \"limit\": null\n}");
  EXPECT_EQ(written(RemoteSpec{1, std::nullopt, "/c"}),
            "{\n  \"account\": 1,\n  \"transfer\": null,\n  \"folder\": \"/c\"\n}");
}

// A null part is no part; every reader says so rather than refusing it.
TEST(Parts, NullIsNoPart) {
  // Here value() shows that the reading succeeded, and the nullopt inside it that there is no
  // part. This holds for a part as a whole; a null for the subtitles within a video part is
  // refused.
  EXPECT_EQ(read_through<read_video_spec>("null").value(), std::nullopt);
  EXPECT_EQ(read_through<read_torrent_spec>("null").value(), std::nullopt);
  EXPECT_EQ(read_through<read_gallery_spec>("null").value(), std::nullopt);
  EXPECT_EQ(read_through<read_package_tag>("null").value(), std::nullopt);
  EXPECT_EQ(read_through<read_seen>("null").value(), std::nullopt);
  EXPECT_EQ(read_through<read_remote_spec>("null").value(), std::nullopt);
  EXPECT_EQ(read_through<read_ip_address>("null").value(), std::nullopt);
  // An empty array is a part with every default, not none.
  EXPECT_EQ(read_through<read_gallery_spec>("[]").value(), GallerySpec{});
  EXPECT_EQ(read_through<read_seen>("[]").value(), Seen{});
}

// The reader takes a bare JSON string rather than an object. Only null means no address: an empty
// string is refused as bad syntax, and another JSON type is refused by its type.
TEST(Parts, ServerAddressReader) {
  EXPECT_EQ(read_through<read_ip_address>(R"("192.168.0.1")").value(), IpAddress::parse("192.168.0.1"));
  EXPECT_EQ(read_through<read_ip_address>(R"("::1")").value()->family, IpAddress::Family::v6);
  EXPECT_EQ(refused_by<read_ip_address>(R"("::1%lo")"), "invalid IP address syntax");
  EXPECT_EQ(refused_by<read_ip_address>(R"("")"), "invalid IP address syntax");
  EXPECT_EQ(refused_by<read_ip_address>("[]"), "invalid type: sequence, expected IP address");
}

// The subtitle choice goes under the key its caller names: "subs" in a
// video part, "video_subs" in the settings.
TEST(Parts, SubtitleChoiceIsWrittenUnderTheCallersKey) {
  const Subs subs{{"en"}, false, true};
  json::Writer writer(json::Style::compact);
  writer.begin_object();
  // Writes the key and its value together, so it needs an object that is already open and leaves
  // closing it to the caller.
  write_subs(writer, "video_subs", subs);
  writer.end_object();
  // finish is called on an rvalue, so the writer is used up here and must not be written to again.
  EXPECT_EQ(std::move(writer).finish().value(),
            R"({"video_subs":{"langs":["en"],"automatic":false,"embed":true}})");
  // The same choice written as part of a video: the inner object is identical and only the key
  // differs.
  EXPECT_EQ(json::write(VideoSpec{"best", subs}, json::Style::compact).value(),
            R"({"selector":"best","subs":{"langs":["en"],"automatic":false,"embed":true}})");
}

} // namespace
} // namespace tov::model
