// The list part of the video window: what a listing's summary and entries
// do to the view (more pages, the notes), the chosen marks, the keys, the
// quality choices of a whole list and the sample list.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/core/video/playlistdlg.hpp"
#include "app/dialogs/video/list_model.hpp"

namespace tov::playlistdlg {
namespace {

using dialogs::video::chosen_text;
using dialogs::video::note_text;
using dialogs::video::select_all;
using dialogs::video::select_none;
using dialogs::video::status_text;
using dialogs::video::third_button;
using dialogs::video::toggle;
using tools::playlist::PlaylistEntry;
using tools::playlist::PlaylistSummary;

// Makes count entries numbered from "from" upwards, each with its number in the address and title.
// The entry whose number equals unavailable_at is marked unavailable: entries(1, 3, 2) gives
// videos 1, 2 and 3 with the second unavailable. The default 0 matches none as long as numbering
// starts at 1.
std::vector<PlaylistEntry> entries(std::uint64_t from, std::uint64_t count,
                                   std::uint64_t unavailable_at = 0) {
  std::vector<PlaylistEntry> out;
  for (std::uint64_t i = from; i < from + count; ++i)
    out.push_back(
        {60.0, fmt::format("https://v.example/{}", i), fmt::format("Video {}", i), i, i == unavailable_at});
  return out;
}

// The summary of a listing that has ended, by itself or with an error; absorb returns false for
// it. A total of nullopt means that the length of the list is not known.
PlaylistSummary finished(std::optional<std::uint64_t> total,
                         std::optional<std::string> error = std::nullopt) {
  PlaylistSummary s;
  s.total = total;
  s.error = std::move(error);
  s.finished = true;
  return s;
}

TEST(PlaylistView, WhenMoreEntriesAreOffered) {
  struct Case {
    const char* name;
    // Whether the list is fetched page by page. The cases take 50 entries as a full page and 20 as
    // a short one.
    bool paged;
    std::optional<std::uint64_t> total;
    std::uint64_t delivered;
    std::optional<std::string> error;
    bool more;
    // The text of the window's third button, or nullopt when there is nothing more to offer.
    std::optional<std::string> button;
  };
  // With no total, a full page suggests more and a short one ends the list, unless an error cut it
  // short. A known total decides by itself: 80 of 120 leaves a rest to list, while 50 of 50 is
  // complete even though the page was full.
  const Case cases[] = {
      {"a full page of an endless list", true, std::nullopt, 50, std::nullopt, true, "Load more"},
      {"a short page ends it", true, std::nullopt, 20, std::nullopt, false, std::nullopt},
      {"a short page with an error", true, std::nullopt, 20, "HTTP Error 503", true, "Load more"},
      {"a known total listed whole", false, 120, 120, std::nullopt, false, std::nullopt},
      {"a known total cut short", false, 120, 80, std::nullopt, true, "List the rest"},
      {"a full page reaching the total", true, 50, 50, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each case, since absorb adds to the entries already there.
    PlaylistView view;
    view.paged = c.paged;
    view.total = c.total;
    EXPECT_FALSE(absorb(view, finished(c.total, c.error), entries(1, c.delivered)));
    EXPECT_EQ(view.more, c.more);
    EXPECT_EQ(third_button(view), c.button);
  }
}

TEST(PlaylistView, EntriesArriveMarkedAndTheNotesTellTheEnd) {
  PlaylistView view;
  view.paged = true;
  // Not marked as finished, so absorb answers true and the view goes on waiting for entries.
  PlaylistSummary running;
  running.title = "A list";
  EXPECT_TRUE(absorb(view, running, entries(1, 3, 2))) << "still listing";
  EXPECT_EQ(view.title, "A list");
  // Video 2 is unavailable and arrives unmarked, the others marked; chosen_count has to follow the
  // marks.
  EXPECT_EQ(view.chosen, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(view.chosen_count, 2u);
  // The second summary brings no entries, so the 3 in the note are those kept from the first call.
  EXPECT_FALSE(absorb(view, finished(std::nullopt, "HTTP Error 503"), {}));
  EXPECT_EQ(note_text(view), "Listing stopped after 3 videos: HTTP Error 503");

  // With nothing listed the note differs: a finished list without an error is called empty, while
  // a failed one shows the bare error without counting videos.
  PlaylistView empty;
  EXPECT_FALSE(absorb(empty, finished(0), {}));
  EXPECT_EQ(note_text(empty), "This list has no videos");
  PlaylistView failed;
  EXPECT_FALSE(absorb(failed, finished(std::nullopt, "ERROR: gone"), {}));
  EXPECT_EQ(note_text(failed), "ERROR: gone");

  // Toggling goes by place from 0, so place 1 is video 2, the unavailable one, and the count stays
  // at 2.
  toggle(view, 1);
  EXPECT_EQ(view.chosen_count, 2u) << "an unavailable entry can't be chosen";
  toggle(view, 0);
  EXPECT_EQ(view.chosen_count, 1u);
  select_none(view);
  EXPECT_EQ(view.chosen_count, 0u);
  // Marks what can be chosen, not every entry: the count returns to 2 of 3.
  select_all(view);
  EXPECT_EQ(view.chosen, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(chosen_text(view), "2 of 3 chosen");
}

TEST(PlaylistView, StatusLines) {
  PlaylistView view;
  view.title = "Course";
  view.total = 10;
  absorb(view, finished(10), entries(1, 4));
  // In a left-to-right language the placeholders need no isolation marks.
  EXPECT_EQ(status_text(view), "Course: 4 of 10 videos listed");
  // Without a total the line gives just the number listed, and one entry takes the singular
  // "video".
  PlaylistView whole;
  whole.title = "Course";
  absorb(whole, finished(std::nullopt), entries(1, 1));
  EXPECT_EQ(status_text(whole), "Course: 1 video");
}

TEST(PlaylistView, QualityChoicesAndTheSample) {
  // Passing true adds seven choices. The place of "Up to 1080p" is 3 in both lists, but without
  // the flag its selector loses the part that joins separate video and audio streams and keeps the
  // single-file form after the slash.
  EXPECT_EQ(list_choices(false).size(), 8u);
  auto with = list_choices(true);
  ASSERT_EQ(with.size(), 15u);
  EXPECT_EQ(with[3], (ListChoice{"Up to 1080p", "bv*[height<=1080]+ba/b[height<=1080]", "mp4"}));
  EXPECT_EQ(list_choices(false)[3].selector, "b[height<=1080]");
  // The selector of an audio choice is the format, a colon and the bit rate; for flac nothing
  // follows the colon.
  EXPECT_EQ(with[9], (ListChoice{"Audio only MP3 320 kbps", "mp3:320", "mp3"}));
  EXPECT_EQ(with[14].selector, "flac:");

  // An empty argument takes the default quality 3. One of the six sample entries is left unmarked,
  // hence five chosen.
  PlaylistView sample = demo_playlist("");
  EXPECT_EQ(sample.entries.size(), 6u);
  EXPECT_EQ(sample.chosen_count, 5u);
  EXPECT_EQ(sample.quality, 3u);
  EXPECT_FALSE(third_button(sample));
  // The argument is a place among the quality choices, and a leading plus is accepted. The
  // container follows the choice, here opus. 99 lies past the last place, 14, and "x" is no
  // number, so both fall back to 3.
  EXPECT_EQ(demo_playlist("+13").quality, 13u);
  EXPECT_EQ(demo_playlist("+13").container, "opus");
  EXPECT_EQ(demo_playlist("99").quality, 3u);
  EXPECT_EQ(demo_playlist("x").quality, 3u);
}

} // namespace
} // namespace tov::playlistdlg
