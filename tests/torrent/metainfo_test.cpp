/*
 * Feeds hand-built bencoded torrents to the metainfo readers and checks which are refused, in what
 * words, and how the names and attributes of the others come out. `read_metainfo` and
 * `torrent_file_list` take a whole torrent and fail with an error that has a message.
 * `check_info_names` takes the info dictionary alone and gives either a layout, which `file_list`
 * turns into files, or a pair of the offending path and the reason. Most inputs are built in
 * memory; the last test writes files to check the size limit.
 */
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "torrent/bencode.hpp"
#include "torrent/metainfo.hpp"

namespace tov::torrent {
namespace {

namespace b = test::bencode;

// Messages are compared whole, so a change of wording in the reader has to be made here too.
TEST(Metainfo, HostileTorrentsAreRefusedWithTheirSentence) {
  using Files = std::vector<std::pair<std::vector<std::string>, std::int64_t>>;
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  // A refusal for a name is this start, then the path as the torrent spells it, then the reason in
  // parentheses.
  const std::string unsafe = "this torrent has a file name that isn't safe to write here: ";
  // Where two names clash, the later entry is the one named. `_rc` and `.rc` clash because a
  // leading dot is written as `_`. A backslash counts as a separator just as a slash does. A file
  // without a name has an empty path, which is why two spaces meet in its message. The last two
  // inputs fail before any name is judged and get another sentence.
  const Case cases[] = {
      {"a path element ..", b::multi_file("t", Files{{{"..", "etc", "passwd"}, 5}}),
       unsafe + "../etc/passwd (an empty, `.` or `..` name)"},
      {"a path element .", b::multi_file("t", Files{{{".", "x"}, 5}}),
       unsafe + "./x (an empty, `.` or `..` name)"},
      {"an absolute path element", b::multi_file("t", Files{{{"/etc/passwd"}, 5}}),
       unsafe + "/etc/passwd (a separator or control character in a name)"},
      {"a separator inside an element", b::multi_file("t", Files{{{"a", "b\\..\\..\\c"}, 5}}),
       unsafe + "a/b\\..\\..\\c (a separator or control character in a name)"},
      {"a torrent named ..", b::multi_file("..", Files{{{"a"}, 5}, {{"b"}, 5}}),
       unsafe + ".. (an empty, `.` or `..` name)"},
      {"a torrent named with a slash", b::multi_file("../up", Files{{{"a"}, 5}, {{"b"}, 5}}),
       unsafe + "../up (a separator or control character in a name)"},
      {"a single file named ..", b::single_file("..", 5), unsafe + ".. (an empty, `.` or `..` name)"},
      {"a single file named absolutely", b::single_file("/etc/cron.d/x", 5),
       unsafe + "/etc/cron.d/x (a separator or control character in a name)"},
      {"a colon in the second component", b::multi_file("t", Files{{{"dir", "a:b"}, 5}}),
       unsafe + "dir/a:b (a character Windows doesn't allow in a name)"},
      {"names differing in case", b::multi_file("t", Files{{{"Readme.txt"}, 5}, {{"README.TXT"}, 5}}),
       unsafe + "README.TXT (two files whose names differ only by letter case)"},
      {"hidden names differing in case", b::multi_file("t", Files{{{".Profile"}, 5}, {{".profile"}, 5}}),
       unsafe + ".profile (two files whose names differ only by letter case)"},
      {"a hidden name beside its visible form", b::multi_file("t", Files{{{"_rc"}, 5}, {{".rc"}, 5}}),
       unsafe + ".rc (two files that would be written under one name)"},
      {"a file without a name", b::multi_file("t", Files{{{}, 5}}), unsafe + " (a file without a name)"},
      {"a truncated info dictionary", b::single_file("x", 5).substr(0, 30),
       "this is not a magnet link or a .torrent file"},
      {"not bencode", "hello", "this is not a magnet link or a .torrent file"},
  };
  for (const Case& c : cases) {
    auto result = read_metainfo(c.bytes);
    // Stops the test here on a wrongly accepted torrent, since there would be no error to read
    // below.
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().message(), c.message) << c.what;
  }
}

// A file can only be written where no other entry of the torrent stands in
// its folders' place: under a link entry the engine would write through the
// link (or find it dangling after downloading every byte), under a plain
// file it finds no folder. Such a torrent is refused when it is read, naming
// the file, in every layout and whatever the order of its entries.
TEST(Metainfo, AFileUnderAnotherEntryOfTheTorrentIsRefusedNamingIt) {
  // A v1 file entry: path components, and the attributes ("l": a link to
  // "target" beside it).
  const auto v1 = [](const std::vector<std::string>& components, const std::string& attr = "") {
    std::vector<std::string> path;
    for (const std::string& component : components)
      path.push_back(b::str(component));
    // Members are added in the sorted order that bencoding asks of dictionary keys: attr, length,
    // path, symlink path.
    std::vector<std::pair<std::string, std::string>> members;
    if (!attr.empty())
      members.emplace_back("attr", b::str(attr));
    // The letter is searched for, not compared, so `hl` makes a hidden link. A link has length 0
    // and a target; other entries have 5 bytes.
    members.emplace_back("length", b::num(attr.find('l') != std::string::npos ? 0 : 5));
    members.emplace_back("path", b::list(path));
    if (attr.find('l') != std::string::npos)
      members.emplace_back("symlink path", b::list({b::str("target")}));
    return b::dict(members);
  };
  // There are no piece hashes in here: `check_info_names` looks at names and layout, and the
  // accepted cases below pass without them.
  const auto v1_info = [](const std::vector<std::string>& entries) {
    return b::dict({{"files", b::list(entries)}, {"name", b::str("t")}});
  };
  // In a v2 tree a file is a node whose empty key holds its properties. Any attribute given here
  // makes the entry a link, so only `l` or nothing should be passed.
  const auto v2_file = [](const std::string& attr) {
    std::vector<std::pair<std::string, std::string>> members;
    if (!attr.empty())
      members.emplace_back("attr", b::str(attr));
    members.emplace_back("length", b::num(attr.empty() ? 5 : 0));
    if (!attr.empty())
      members.emplace_back("symlink path", b::list({b::str("target")}));
    return b::dict({{"", b::dict(members)}});
  };
  // Every refused case below expects this one reason, whether the outer entry is a link or a plain
  // file.
  const std::string reason = "a file inside another file or link of the torrent";
  struct Case {
    const char* what;
    std::string info;
    std::optional<std::string> refused; // the path named; none: the torrent passes
  };
  // The inner entry is the one named, whatever the order and even if it is a link itself. Folders
  // are compared as they would be written: `A` stands in the way of `a/b`, and `.cfg`, written
  // `_cfg`, in the way of `_cfg/x`. Whole components count, not leading letters, so a link `a`
  // does no harm to a file `ab`. In the v2 case the node `a` has both an empty key, which makes it
  // a link, and a child `b`.
  const Case cases[] = {
      {"a file under a link", v1_info({v1({"a"}, "l"), v1({"a", "b"})}), "a/b"},
      {"a file listed before the link it runs through", v1_info({v1({"a", "b"}), v1({"a"}, "l")}), "a/b"},
      {"a file deep under a link in a folder", v1_info({v1({"d", "a"}, "l"), v1({"d", "a", "e", "f"})}),
       "d/a/e/f"},
      {"a file under a hidden link", v1_info({v1({"a"}, "hl"), v1({"a", "b"})}), "a/b"},
      {"a link under a link", v1_info({v1({"a"}, "l"), v1({"a", "b"}, "l")}), "a/b"},
      {"a file under a plain file", v1_info({v1({"a"}), v1({"a", "b"})}), "a/b"},
      {"a file under a link of another letter case", v1_info({v1({"A"}, "l"), v1({"a", "b"})}), "a/b"},
      {"a file under a hidden-named link written visible", v1_info({v1({".cfg"}, "l"), v1({"_cfg", "x"})}),
       "_cfg/x"},
      {"a v2 file under a link",
       b::dict(
           {{"file tree", b::dict({{"a", b::dict({{"", b::dict({{"attr", b::str("l")},
                                                                {"length", b::num(0)},
                                                                {"symlink path", b::list({b::str("x")})}})},
                                                  {"b", v2_file("")}})}})},
            {"meta version", b::num(2)},
            {"name", b::str("t")}}),
       "a/b"},
      {"a link beside a file whose name it begins", v1_info({v1({"a"}, "l"), v1({"ab"})}), std::nullopt},
      {"a link beside a file in its folder", v1_info({v1({"d", "a"}, "l"), v1({"d", "b"})}), std::nullopt},
      {"a v2 link beside a file",
       b::dict({{"file tree", b::dict({{"a", v2_file("l")}, {"b", v2_file("")}})},
                {"meta version", b::num(2)},
                {"name", b::str("t")}}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto layout = check_info_names(c.info);
    if (!c.refused) {
      // The streamed text is evaluated only when the expectation fails, so the error is not read
      // from a layout that passed.
      EXPECT_TRUE(layout) << c.what << ": " << layout.error().first << " (" << layout.error().second << ")";
      continue;
    }
    ASSERT_FALSE(layout) << c.what;
    EXPECT_EQ(layout.error(), std::pair(*c.refused, reason)) << c.what;
  }
}

TEST(Metainfo, AHugePieceCountIsRefusedByTheEngine) {
  // Two pieces' hashes for a length that needs 2^31 pieces.
  const std::string info = b::dict({{"length", b::num(std::int64_t{1} << 45)},
                                    {"name", b::str("big")},
                                    {"piece length", b::num(16384)},
                                    {"pieces", b::str(std::string(40, '\0'))}});
  // 2^45 bytes in pieces of 2^14 make 2^31 pieces, one more than a signed 32-bit number can hold.
  auto result = read_metainfo(b::dict({{"info", info}}));
  ASSERT_FALSE(result);
  // Only the kind and a text that isn't empty are checked, not the wording, unlike the refusals
  // for names.
  EXPECT_EQ(result.error().kind(), TorrentErrorKind::message);
  EXPECT_FALSE(result.error().message().empty());
}

TEST(Metainfo, SafeTorrentsPassAndTheirNamesAreDecoded) {
  using Files = std::vector<std::pair<std::vector<std::string>, std::int64_t>>;
  // A colon is accepted in the name of a torrent with several files, though it is refused in a
  // file's path. `01.flac` may appear twice because the folders differ.
  EXPECT_TRUE(
      read_metainfo(b::multi_file("Album: Live", Files{{{"cd1", "01.flac"}, 5}, {{"cd2", "01.flac"}, 5}})));
  // A component marked as UTF-16LE reads as its text without the mark.
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("a\0b\0", 4);
  // After the two bytes of the mark come `a`, zero, `b`, zero: two letters of two bytes each,
  // which read as `ab`.
  auto layout = check_info_names(
      b::dict({{"files", b::list({b::dict({{"length", b::num(3)}, {"path", b::list({b::str(utf16)})}})})},
               {"name", b::str("n")}}));
  ASSERT_TRUE(layout);
  EXPECT_EQ(file_list(*layout).at(0).path, "ab");
  // Padding files with unusable names are not judged.
  const std::string padded = b::dict(
      {{"files",
        b::list(
            {b::dict({{"length", b::num(3)}, {"path", b::list({b::str("ok")})}}),
             b::dict({{"attr", b::str("p")}, {"length", b::num(3)}, {"path", b::list({b::str("..")})}})})},
       {"name", b::str("n")}});
  // The second entry is named `..`, which is refused for an ordinary file; the attribute `p` is
  // what lets it through.
  EXPECT_TRUE(check_info_names(padded));
  // Even the torrent's name may be missing: the single file then gets a fixed name instead of a
  // refusal.
  auto unnamed = check_info_names(b::dict({{"length", b::num(3)}}));
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(file_list(*unnamed).at(0).path, "torrent-content");
}

TEST(Metainfo, EachFileKeepsTheAttributesTheTorrentGivesIt) {
  struct Case {
    const char* attr; // none: no "attr" key
    FileAttributes attributes;
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {"x", {.executable = true}},
      {"h", {.hidden = true}},
      {"l", {.link = true}},
      {"p", {.padding = true}},
      {"hx", {.hidden = true, .executable = true}},
      {"xhlp", {.hidden = true, .link = true, .padding = true, .executable = true}},
      {"q", {}}, // a letter this program does not know
  };
  // Each set of attributes goes through three layouts, the v1 file list, the v2 tree and the v1
  // single file, and must read the same from each.
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> members{{"length", b::num(3)}};
    // A null pointer leaves the key out, while an empty string writes an empty `attr`; both must
    // give no attributes. Inserting at the front keeps the keys sorted, as `attr` comes before
    // `length`.
    if (c.attr)
      members.insert(members.begin(), {"attr", b::str(c.attr)});
    const std::string v1_entry = [&] {
      auto entry = members;
      entry.emplace_back("path", b::list({b::str("f")}));
      return b::dict(entry);
    }();
    // In the first two layouts the attributes belong to a file's own entry; in the third the info
    // dictionary itself carries them. The `l` cases have no link target, and the attribute must be
    // reported all the same.
    const std::string layouts[] = {
        b::dict({{"files", b::list({v1_entry})}, {"name", b::str("n")}}),
        b::dict({{"file tree", b::dict({{"f", b::dict({{"", b::dict(members)}})}})},
                 {"meta version", b::num(2)},
                 {"name", b::str("n")}}),
        [&] {
          auto single = members;
          single.emplace_back("name", b::str("f"));
          return b::dict(single);
        }(),
    };
    for (const std::string& info : layouts) {
      auto layout = check_info_names(info);
      ASSERT_TRUE(layout) << (c.attr ? c.attr : "none");
      const auto files = file_list(*layout);
      // A padding file is listed too, so whoever uses the list has to look at the flag.
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0].attributes, c.attributes) << (c.attr ? c.attr : "none") << " in " << info;
      // The file tells its padding in two places, which must agree.
      EXPECT_EQ(files[0].padding, c.attributes.padding);
    }
  }
}

// A v2 file tree nested `depth` folders deep down to one file "f".
std::string deep_info(std::size_t depth) {
  // Built from the inside out: the file comes first and each round wraps one more folder around
  // it, so a depth of 2 gives d/d/f.
  std::string tree = b::dict({{"f", b::dict({{"", b::dict({{"length", b::num(5)}})}})}});
  for (std::size_t i = 0; i < depth; ++i)
    tree = b::dict({{"d", tree}});
  return b::dict({{"file tree", tree}, {"meta version", b::num(2)}, {"name", b::str("deep")}});
}

// Names are written as the torrent spells them, but a part that does not
// decode in the torrent's character set keeps its neighbours (its bad bytes
// escaped), invisible format
// characters go as they go from archive members, and a leading dot, which
// would hide the file or folder, becomes "_".
TEST(Metainfo, NamesKeepEveryPartAndLoseInvisibleCharacters) {
  using Files = std::vector<std::pair<std::vector<std::string>, std::int64_t>>;
  // The byte E9 alone is not valid UTF-8 and is read as Latin-1. In the next case C3 A9 is a valid
  // é, so the name stays UTF-8 and only the stray FF is escaped, as %FF. Every leading dot is
  // replaced, so `..profile` becomes `__profile`, while dots further inside stay.
  const struct {
    const char* what;
    std::vector<std::string> components;
    std::string path;
  } cases[] = {
      {"a part in Latin-1, read in it", {"music", "caf\xE9", "song.mp3"}, "music/caf\u00E9/song.mp3"},
      {"a bad byte amid UTF-8", {"a\xFF\xC3\xA9.txt"}, "a%FF\xC3\xA9.txt"},
      {"a right-to-left override", {"invoice\u202Etxt.exe"}, "invoicetxt.exe"},
      {"a zero-width space and a soft hyphen", {"dir\u200B", "fi\u00ADle"}, "dir/file"},
      {"a hidden folder", {".config", "autostart", "evil.desktop"}, "_config/autostart/evil.desktop"},
      {"a hidden file under two dots", {"dir", "..profile"}, "dir/__profile"},
      {"a dot inside a name", {"a.b", "c.d"}, "a.b/c.d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto files = torrent_file_list(b::multi_file("t", Files{{c.components, 5}}));
    ASSERT_TRUE(files) << files.error().message();
    // Losing characters must not lose the file: exactly one entry has to remain.
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ(files->at(0).path, c.path);
  }
  // Nothing is left of a name made of format characters alone.
  auto invisible = read_metainfo(b::multi_file("t", Files{{{"\u202E\u200B"}, 5}}));
  // Emptiness has to be judged after the invisible characters are taken out; before that, this
  // name still has two characters.
  ASSERT_FALSE(invisible);
  EXPECT_EQ(invisible.error().reason(), "an empty, `.` or `..` name");
  // Two names that differ only in their bad bytes stay two files.
  EXPECT_TRUE(read_metainfo(b::multi_file("t", Files{{{"\xE9"}, 5}, {{"\xE8"}, 5}})));
}

// A torrent a legacy client made writes every name in its own character
// set: the names are read in it, the torrent's name, its folder and the
// magnet link's name alike; a torrent in UTF-8 is read as UTF-8.
TEST(Metainfo, NamesInALegacyCharacterSetAreReadInIt) {
  using Files = std::vector<std::pair<std::vector<std::string>, std::int64_t>>;
  // The literals are split after an escape where the next letter is a hex digit. Written as one,
  // `\xE7aises` would take the `a` into the escape.
  const std::string legacy = b::multi_file("Chansons fran\xE7"
                                           "aises \xE0 \xE9"
                                           "couter",
                                           Files{{{"01 - La vie en rose - \xC9"
                                                   "dith Piaf.mp3"},
                                                  5},
                                                 {{"02 - Non, je ne regrette rien - \xC9"
                                                   "dith Piaf.mp3"},
                                                  5},
                                                 {{"Pochette \xE0 imprimer, r\xE9"
                                                   "dig\xE9"
                                                   "e en fran\xE7"
                                                   "ais.jpg"},
                                                  5}});
  auto files = torrent_file_list(legacy);
  ASSERT_TRUE(files) << files.error().message();
  ASSERT_EQ(files->size(), 3u);
  // The single byte C9 has become U+00C9, and the ASCII around it is unchanged.
  EXPECT_EQ(files->at(0).path, "01 - La vie en rose - \u00C9dith Piaf.mp3");
  EXPECT_EQ(files->at(2).path, "Pochette \u00E0 imprimer, r\u00E9dig\u00E9"
                               "e en fran\u00E7"
                               "ais.jpg");
  // Cuts out the info dictionary: `d4:info` in front is 7 bytes and the closing `e` is one, 8 in
  // all. This holds only while `multi_file` writes `info` as the sole key.
  const std::string info = legacy.substr(7, legacy.size() - 8);
  auto layout = check_info_names(info);
  ASSERT_TRUE(layout);
  // The torrent's own name goes through the same decoding as the names of its files.
  EXPECT_EQ(layout->name, "Chansons fran\u00E7"
                          "aises \u00E0 \u00E9"
                          "couter");

  // The opposite case: read as Latin-1, each é here would turn into two characters.
  auto utf8 = torrent_file_list(b::multi_file("t", Files{{{"caf\u00E9", "\u00C9dith.mp3"}, 5}}));
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->at(0).path, "caf\u00E9/\u00C9dith.mp3");
}

TEST(Metainfo, AFileTreeDeeperThanSixtyFourFoldersIsRefusedAsTooDeep) {
  // The limit from both sides: 63 folders and the file make a path of 64 parts and pass, one more
  // folder is refused.
  EXPECT_TRUE(check_info_names(deep_info(63)));
  auto deep = check_info_names(deep_info(64));
  ASSERT_FALSE(deep);
  // The path is cut to its first three folders and an ellipsis, so a very deep tree can't make a
  // very long message.
  EXPECT_EQ(deep.error().first, "d/d/d/\u2026");
  EXPECT_EQ(deep.error().second, "folders nested more than 64 deep");
  // Through `read_metainfo` the same refusal counts as an unsafe name, and the reason is only a
  // part of its sentence, hence the search instead of a comparison.
  auto whole = read_metainfo(b::dict({{"info", deep_info(100)}}));
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().kind(), TorrentErrorKind::unsafe_name);
  EXPECT_NE(whole.error().message().find("folders nested more than 64 deep"), std::string::npos);
}

TEST(Metainfo, ATorrentFileIsReadUpToTenMebibytes) {
  test::TempDir dir;
  // Exactly the limit is accepted and one byte more is refused. The content is no bencode at all,
  // so reading judges the size and leaves the format to the parser.
  test::write_file(dir / "ok.torrent", std::string(k_max_torrent_file, 'x'));
  test::write_file(dir / "big.torrent", std::string(k_max_torrent_file + 1, 'x'));
  EXPECT_EQ(read_torrent_file(dir / "ok.torrent")->size(), k_max_torrent_file);
  auto big = read_torrent_file(dir / "big.torrent");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "larger than a .torrent file can be");
  // A missing file is reported as a failed result too, not as empty content.
  EXPECT_FALSE(read_torrent_file(dir / "missing.torrent"));
}

} // namespace
} // namespace tov::torrent
