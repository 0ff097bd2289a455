#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "torrent/key.hpp"
#include "torrent/names.hpp"
#include "torrent/session.hpp"

namespace tov::torrent {
namespace {

constexpr std::string_view k_empty = "an empty, `.` or `..` name";
constexpr std::string_view k_separator = "a separator or control character in a name";
constexpr std::string_view k_windows = "a character Windows doesn't allow in a name";
constexpr std::string_view k_ending = "a name ending with a dot or a space";
constexpr std::string_view k_device = "a Windows device name (CON, NUL, COM1\u2026)";

TEST(FileNames, EachRuleGivesItsReasonInOrder) {
  struct Case {
    std::string name;
    std::optional<std::string_view> reason;
  };
  const Case cases[] = {
      {"", k_empty},
      {".", k_empty},
      {"..", k_empty},
      {". ", k_ending},
      {"a/b", k_separator},
      {"a\\b", k_separator},
      {"tab\there?", k_separator},
      {"bell\x7f", k_separator},
      {"c1 \xc2\x85", k_separator},
      {"a:b", k_windows},
      {"what?", k_windows},
      {"name.", k_ending},
      {"name ", k_ending},
      {"con.txt", k_device},
      {"Con .log", k_device},
      {"COM\xc2\xb9.dat", k_device},
      {"lpt9", k_device},
      {"CONSOLE.txt", std::nullopt},
      {"COM10", std::nullopt},
      {"LPT", std::nullopt},
      {"readme.txt", std::nullopt},
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_file_names(c.name), c.reason) << '"' << c.name << '"';
}

TEST(FileNames, ContentFolderStaysInsideTheChosenFolder) {
  const std::filesystem::path chosen = "/downloads";
  FetchedMetainfo meta;
  meta.info_hash = std::string(40, 'a');
  meta.files = {{"a", 1, false}, {"pad", 1, true}};
  EXPECT_EQ(content_folder(meta, chosen), chosen) << "one real file goes straight in";
  meta.files.push_back({"b", 1, false});
  const std::pair<std::string, std::string> names[] = {
      {"<<<<", "____"},         {"...", meta.info_hash},    {" ", meta.info_hash},
      {"..", meta.info_hash},   {"../../etc", "___.._etc"}, {"/abs", "_abs"},
      {"Album. ", "Album"},     {".config", "_config"},     {"..x.", "__x"},
      {" .hidden ", "_hidden"},
  };
  for (const auto& [name, folder] : names) {
    meta.name = name;
    EXPECT_EQ(content_folder(meta, chosen), chosen / folder) << name;
  }
}

TEST(FileNames, ExistingFilesAreFoundInTheContentFolder) {
  test::TempDir dir;
  FetchedMetainfo meta;
  meta.name = "album";
  meta.info_hash = std::string(40, 'b');
  meta.files = {{"one", 1, false}, {"pad", 1, true}, {"two", 1, false}};
  std::filesystem::create_directories(dir / "album");
  test::write_file(dir / "album" / "two", "x");
  test::write_file(dir / "album" / "pad", "x");
  EXPECT_EQ(existing_files(meta, dir.path()), std::vector<std::filesystem::path>{dir / "album" / "two"});
}

TEST(FileNames, MagnetLinksAreRecognisedTrimmedAndInAnyCase) {
  EXPECT_EQ(as_magnet("  MAGNET:?xt=urn:btih:x "), "MAGNET:?xt=urn:btih:x");
  EXPECT_EQ(as_magnet("magnet:xt"), std::nullopt);
  EXPECT_EQ(as_magnet("/tmp/a.torrent"), std::nullopt);
}

TEST(TorrentKeys, HashesAndIdsParseAndTheRestIsNotInTheList) {
  EXPECT_EQ(parse_torrent_key("+5"), parse_torrent_key("5"));
  EXPECT_EQ(std::get<std::uint64_t>(*parse_torrent_key("18446744073709551615")), 18446744073709551615u);
  for (const std::string_view bad :
       {"-5", " 5", "+", "", "18446744073709551616", "41414141414141414141414141414141414141414"})
    EXPECT_EQ(parse_torrent_key(bad).error().kind(), TorrentErrorKind::not_in_list) << bad;
  const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
  EXPECT_EQ(hash_text(std::get<InfoHash>(*parse_torrent_key(upper))),
            "abcdef0123456789abcdef0123456789abcdef01");
  EXPECT_TRUE(std::holds_alternative<InfoHash>(*parse_torrent_key(std::string(40, '7'))));
  EXPECT_FALSE(parse_torrent_key(std::string(39, 'g') + "0"));
}

TEST(RateLimits, AreClampedToWhatTheEngineTakes) {
  EXPECT_EQ(engine_rate(std::nullopt), 0);
  EXPECT_EQ(engine_rate(0), 0);
  EXPECT_EQ(engine_rate(1), 16384);
  EXPECT_EQ(engine_rate(100000), 100000);
  // The engine's limit is a signed 32-bit number: a larger one must not wrap
  // into a negative value, which the engine reads as unlimited.
  EXPECT_EQ(engine_rate(5000000000), 2147483647);
  EXPECT_EQ(engine_rate(4294967295), 2147483647);
}

} // namespace
} // namespace tov::torrent
