// Dropped texts: what a drop's forms give (links first, then files, then the
// text itself), what each text becomes (a list to import, a lone link for the
// request handler, several for the link grabber, torrents, or the one notice),
// and those effects on a real application object.

#include "app/core/desktop/dropped_items.hpp"

#include <cmath>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "app/core/actions/address_file.hpp"
#include "app/core/app/asks.hpp"
#include "app/shell/drop_targets.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"

namespace tov::app::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Writes the low byte first whatever the host's byte order: 'h' (U+0068) becomes 68 00. A
// surrogate pair stays two units, four bytes, and no terminator is added.
std::string utf16le(std::u16string_view text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

TEST(DropItems, LinksComeFirstThenFilesAndAPlainTextGivesNothing) {
  struct Case {
    std::string_view name;
    // The forms in order: UTF-16LE address and title on two lines, a list of addresses ending in
    // CR LF, and plain text. A nullopt is a form the drop did not carry. The same link in all
    // three must come out once.
    platform::DropData data;
    Strings items;
  };
  const Case cases[] = {
      {"a browser's link in both forms",
       {utf16le(u"http://127.0.0.1/a.zip\nThe file"), "http://127.0.0.1/a.zip\r\n", "http://127.0.0.1/a.zip"},
       {"http://127.0.0.1/a.zip"}},
      {"a text with a link, words and a magnet link",
       {std::nullopt, std::nullopt, "see HTTPS://127.0.0.1/x then magnet:?xt=urn:btih:abc ok"},
       {"HTTPS://127.0.0.1/x", "magnet:?xt=urn:btih:abc"}},
      {"the bare ftp scheme counts, ftps with one slash does not",
       {std::nullopt, std::nullopt, "ftp:// ftps:/x"},
       {"ftp://"}},
      {"three files",
       {std::nullopt, "file:///tmp/a.txt\r\nfile:///tmp/b%20c.torrent\r\nfile:///tmp/d\r\n", std::nullopt},
       {"/tmp/a.txt", "/tmp/b c.torrent", "/tmp/d"}},
      {"a file with a text holding a link gives the link only",
       {std::nullopt, "file:///tmp/a.bin\r\n", "get http://127.0.0.1/b"},
       {"http://127.0.0.1/b"}},
      {"a text without a link gives nothing", {std::nullopt, std::nullopt, "  just some words \n"}, {}},
      {"nothing", {std::nullopt, std::nullopt, " \t"}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_drop_items(c.data), c.items) << c.name;
}

// A link is alone by the number of links, not of texts: one link beside a list still goes to the
// request handler, two go to the grabber. Spaces are not trimmed, so "/d/a.torrent " with its
// trailing space matches no file and ends in the notice.
TEST(DropItems, EachTextBecomesAListALinkATorrentOrTheNotice) {
  // The names the predicate accepts as regular files. /d/.txt is among them, so its notice comes
  // from the name having no extension, while the gone names get theirs for being absent.
  const std::set<fs::path> files{"/d/links.TXT", "/d/sheet.csv", "/d/.txt",
                                 "/d/a.torrent", "/d/b.TORRENT", "/d/page.html"};
  const RegularFile regular = [&](const fs::path& p) { return files.contains(p); };
  struct Case {
    std::string_view name;
    Strings items;
    // Fields in order: list files to import, the lone link, links for the grabber, torrents, and
    // the text named in the notice. Both {} and std::nullopt leave the last one unset.
    DropPlan plan;
  };
  const Case cases[] = {
      {"one http link", {"http://127.0.0.1/a"}, {{}, {"http://127.0.0.1/a"}, {}, {}, std::nullopt}},
      {"a link with spaces keeps them",
       {"  http://127.0.0.1/a "},
       {{}, {"  http://127.0.0.1/a "}, {}, {}, {}}},
      {"two links go to the grabber",
       {"http://127.0.0.1/a", "ftp://127.0.0.1/b"},
       {{}, {}, {"http://127.0.0.1/a", "ftp://127.0.0.1/b"}, {}, {}}},
      {"a magnet link in capitals",
       {"MAGNET:?xt=urn:btih:abc"},
       {{}, {}, {}, {"MAGNET:?xt=urn:btih:abc"}, {}}},
      {"existing .torrent files, any case",
       {"/d/a.torrent", "/d/b.TORRENT"},
       {{}, {}, {}, {"/d/a.torrent", "/d/b.TORRENT"}, {}}},
      {"a missing .torrent file", {"/d/gone.torrent"}, {{}, {}, {}, {}, "/d/gone.torrent"}},
      {"a .torrent path with a space after it", {"/d/a.torrent "}, {{}, {}, {}, {}, "/d/a.torrent "}},
      {"lists: .TXT, .csv and .html",
       {"/d/links.TXT", "/d/sheet.csv", "/d/page.html"},
       {{"/d/links.TXT", "/d/sheet.csv", "/d/page.html"}, {}, {}, {}, {}}},
      {"a missing list file", {"/d/gone.txt"}, {{}, {}, {}, {}, "/d/gone.txt"}},
      {"a name that is only a dot and txt", {"/d/.txt"}, {{}, {}, {}, {}, "/d/.txt"}},
      {"a list and a link: the link is still alone",
       {"http://127.0.0.1/a", "/d/links.TXT"},
       {{"/d/links.TXT"}, {"http://127.0.0.1/a"}, {}, {}, {}}},
      {"mail and file addresses are no links",
       {"mailto:a@b.example", "file:///etc/passwd"},
       {{}, {}, {}, {}, "file:///etc/passwd"}},
      {"three texts without anything: the last is named", {"one", "two", "three"}, {{}, {}, {}, {}, "three"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plan_dropped_items(c.items, regular), c.plan) << c.name;
}

// 10.5 goes up to 11 and -3.4 to -3. Values beyond the int range stop at its ends, and a NaN
// becomes 0 without touching the other coordinate; a plain cast of such floats to int would be
// undefined behavior.
TEST(DropTargetPlace, StoredPlacesAreRoundedAndSaturatedAndTheFirstPlaceFollowsTheMainWindow) {
  EXPECT_EQ(drop_targets::stored_place(10.5F, -3.4F), (settings::ScreenPoint{11, -3}));
  EXPECT_EQ(drop_targets::stored_place(1e12F, -1e12F), (settings::ScreenPoint{2147483647, -2147483647 - 1}));
  EXPECT_EQ(drop_targets::stored_place(std::nanf(""), 7), (settings::ScreenPoint{0, 7}));
  settings::Settings stored;
  stored.drop_target_pos = settings::ScreenPoint{40, 50};
  EXPECT_EQ(drop_targets::first_drop_target_place(stored, std::array{0, 0, 800, 600}, 1), std::pair(40, 50));
  const settings::Settings none;
  // With nothing stored, the place is 113 in from the right edge and 113 below the top. The
  // array's third number is the right edge itself, not a width: 900 - 113 = 787 and 20 + 113 =
  // 133.
  EXPECT_EQ(drop_targets::first_drop_target_place(none, std::array{100, 20, 900, 620}, 1.25F),
            std::pair(900 - 113, 20 + 113));
  EXPECT_EQ(drop_targets::first_drop_target_place(none, std::nullopt, 1), std::pair(200, 200));
}

// Runs drops on a real application object and gathers the window requests they cause. Taking
// requests empties the queue, so each accessor first sorts everything waiting into the member
// lists, then returns its own. A test can thus ask in any order, and a list holds what came since
// SetUp, not just the last drop.
class DroppedItemsTest : public AppTest {
protected:
  void SetUp() override {
    app_ = make();
    app_->window_requests.set_window(true);
  }
  // What the window layer was asked for so far: the grabber's addresses and
  // sources, the new-download window's addresses.
  void take_requests() {
    // Requests of other kinds are taken and discarded here, so a test cannot see them afterwards.
    for (WindowRequest& request : app_->window_requests.take()) {
      if (const auto* grabber = std::get_if<LinkGrabberWindow>(&request)) {
        for (const ListEntry& entry : grabber->entries)
          grabbed_.push_back(entry.address);
        sources_.push_back(grabber->source);
      } else if (const auto* address = std::get_if<AddressWindow>(&request)) {
        asked_.push_back(address->address.serialize());
      } else if (const auto* torrent = std::get_if<TorrentWindow>(&request)) {
        torrents_.push_back(torrent->request);
      }
    }
  }
  const Strings& grabbed() {
    take_requests();
    return grabbed_;
  }
  const Strings& sources() {
    take_requests();
    return sources_;
  }
  const Strings& asked() {
    take_requests();
    return asked_;
  }
  const std::vector<TorrentRequest>& torrents() {
    take_requests();
    return torrents_;
  }
  // Binary mode keeps the CR LF of a list as given. The stream is a temporary, so the file is
  // closed before the path is returned.
  fs::path write(const std::string& name, std::string_view text) const {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::unique_ptr<App> app_;
  Strings grabbed_;
  Strings sources_;
  Strings asked_;
  std::vector<TorrentRequest> torrents_;
};

TEST_F(DroppedItemsTest, ALoneLinkAsksLikeARequestAndSeveralFillTheGrabber) {
  app_->settings.show_start_dialog = true;
  handle_dropped_items(*app_, {"http://127.0.0.1/one.bin"});
  EXPECT_EQ(asked(), Strings{"http://127.0.0.1/one.bin"});
  EXPECT_TRUE(grabbed().empty());
  handle_dropped_items(*app_, {"http://127.0.0.1/a", "https://127.0.0.1/b"});
  EXPECT_EQ(grabbed(), (Strings{"http://127.0.0.1/a", "https://127.0.0.1/b"}));
  EXPECT_EQ(sources(), Strings{"Dropped links"});
  EXPECT_TRUE(app_->main_window_raise.has_value());
  // Still the one from the first drop: links sent to the grabber open no new-download window.
  EXPECT_EQ(asked().size(), 1u);
}

TEST_F(DroppedItemsTest, ListsAreImportedAndTorrentsWaitForTheTorrentWindow) {
  const fs::path list = write("links.TXT", "http://127.0.0.1/x\r\nhttp://127.0.0.1/y\r\n");
  const fs::path torrent = write("album.torrent", "d4:infod4:name1:aee");
  handle_dropped_items(*app_, {torrent.string(), list.string(), "magnet:?xt=urn:btih:abc"});
  // The list is read on a worker; the logic step hands its addresses over.
  EXPECT_TRUE(grabbed().empty());
  EXPECT_EQ(list_reads_pending(*app_), 1u);
  // Joining first makes sure the read has ended; otherwise take_list_reads could run before the
  // worker is done and the checks below would depend on timing.
  app_->workers.join_all();
  take_list_reads(*app_); // as the logic step does
  EXPECT_EQ(list_reads_pending(*app_), 0u);
  EXPECT_EQ(grabbed(), (Strings{"http://127.0.0.1/x", "http://127.0.0.1/y"}));
  EXPECT_EQ(sources(), Strings{"links.TXT"});
  // Torrents keep their drop order, although the list stood between them.
  ASSERT_EQ(torrents().size(), 2u);
  EXPECT_EQ(torrents()[0].text, torrent.string());
  EXPECT_EQ(torrents()[1].text, "magnet:?xt=urn:btih:abc");
  EXPECT_FALSE(newest_notice(*app_));
}

TEST_F(DroppedItemsTest, TextsWithNothingToDownloadGiveOneNoticeNamingTheLast) {
  // A folder with a list's extension is no list, as it is not a regular file.
  fs::create_directories(dir_ / "folder.txt");
  handle_dropped_items(*app_, {"just words", (dir_ / "folder.txt").string(), "mailto:a@b.example"});
  const auto notice = newest_notice(*app_);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Kestrun Download Manager");
  // The name's isolate marks stay only where the text's direction needs them.
  EXPECT_EQ(notice->message, nothing_to_download_text("mailto:a@b.example"));
  // Spelled out as well, so that a change inside nothing_to_download_text is noticed.
  EXPECT_EQ(notice->message,
            "Nothing to download in mailto:a@b.example: drop links, a .torrent file, or a list "
            "of addresses (.txt, .ef2).");
  EXPECT_TRUE(asked().empty());
  EXPECT_TRUE(grabbed().empty());
  EXPECT_TRUE(torrents().empty());
}

} // namespace
} // namespace tov::app::test
