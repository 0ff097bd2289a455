// The progress window's rules without a window: its title and status texts,
// the connection map's segment places and rows, the tabs' hiding, the speed
// limiter's fields and changes, the completion choices handed to the model,
// and the torrent pieces' bar and grid.
#include <gtest/gtest.h>

#include "app/dialogs/progress/model.hpp"
#include "app/dialogs/progress/torrent_view.hpp"
#include "app/model/job_progress.hpp"
#include "app/model/task.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs::progress {
namespace {

// Work whose only trait is the download limit it runs with.
struct LimitedTask final : model::Task {
  // Stores the limit that current_limit will report. In the initializer the name outside the
  // brackets is the member and the one inside is the parameter.
  explicit LimitedTask(model::SpeedLimit limit) : Task(model::TaskKind::engine_job), limit(limit) {}
  void stop() override {}
  // Ignores the new limit, so the task goes on reporting the one its case was built with.
  void set_limit(model::SpeedLimit) override {}
  model::SpeedLimit current_limit() const override { return limit; }
  // No job snapshot is ever offered; a test that needs one puts it into the item's runtime itself.
  std::shared_ptr<const download::JobSnapshot> poll() override { return nullptr; }
  model::SpeedLimit limit;
};

using model::DownloadStatus;
using Kind = download::ConnectionState::Kind;

// Builds a connection's state. The allowed count and the host matter to the limited kind, whose
// text names both; the other kinds can leave them at their defaults.
download::ConnectionState state_of(Kind kind, std::uint32_t allowed = 0, std::string host = {}) {
  download::ConnectionState state;
  state.kind = kind;
  state.allowed = allowed;
  state.host = std::move(host);
  return state;
}

// Wraps a state of the given kind into a connection entry with its id and received bytes; the
// state keeps the default count and host.
download::ConnectionEntry entry_of(Kind kind, std::uint32_t id, std::uint64_t downloaded = 0) {
  download::ConnectionEntry entry;
  entry.state = state_of(kind);
  entry.id = id;
  entry.downloaded = downloaded;
  return entry;
}

// Builds a download with neither a task nor a job snapshot in its runtime. Even with the status
// downloading it therefore reads as "Connecting...", and transfer_of calls it ended until a test
// adds a task.
model::Item item_of(std::optional<std::uint64_t> size, std::uint64_t downloaded,
                    DownloadStatus status = DownloadStatus::downloading) {
  model::Item item;
  item.id = 7;
  item.file_name = "movie.iso";
  item.url = "http://127.0.0.1/movie.iso";
  item.size = size;
  item.downloaded = downloaded;
  item.status = status;
  return item;
}

TEST(ProgressTexts, TitleStatusAndAmounts) {
  // The texts below are compared in English, so the language is set first rather than left as an
  // earlier test had it.
  i18n::set_language("en");
  struct Case {
    const char* name;
    // The 3 GB sizes are written 3u << 30 because 3221225472 fits an unsigned 32-bit number but
    // not a signed one.
    model::Item item;
    std::string title, status, downloaded;
  } cases[] = {
      {"unknown size", item_of(std::nullopt, 5000), "0% \u2068movie.iso\u2069", "Connecting...",
       "4.883 KB ( 0.00 % )"},
      {"part done", item_of(4 << 20, 1 << 20), "25% \u2068movie.iso\u2069", "Connecting...",
       "1.000 MB ( 25.00 % )"},
      {"more than the size", item_of(100, 300, DownloadStatus::stopped), "100% \u2068movie.iso\u2069",
       "Paused", "0.293 KB ( 100.00 % )"},
      {"complete", item_of(3u << 30, 3u << 30, DownloadStatus::complete), "100% \u2068movie.iso\u2069",
       "Complete", "3.000 GB ( 100.00 % )"},
      {"waiting", item_of(10, 0, DownloadStatus::queued), "0% \u2068movie.iso\u2069", "Waiting",
       "0.000 KB ( 0.00 % )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(window_title(c.item), c.title);
    EXPECT_EQ(status_text(c.item), c.status);
    EXPECT_EQ(downloaded_text(c.item), c.downloaded);
  }
  // With the error text unset the status still has to say something, hence "unknown".
  model::Item failed = item_of(10, 0, DownloadStatus::error);
  EXPECT_EQ(status_text(failed), "Error: unknown");
  failed.error = "HTTP 404";
  EXPECT_EQ(status_text(failed), "Error: HTTP 404");

  // A connection that receives makes the download read as receiving.
  model::Item receiving = item_of(10, 0);
  auto job =
      std::make_shared<download::JobSnapshot>(model::new_snapshot(*url::Url::parse("http://127.0.0.1/f")));
  // One connection still connects while the other receives; a single receiving one is enough to
  // change the status of the whole download.
  job->connections = {entry_of(Kind::connecting, 0), entry_of(Kind::receiving, 1)};
  receiving.runtime.progress = job;
  EXPECT_EQ(status_text(receiving), "Receiving data...");

  EXPECT_EQ(resumable_text(true), "Yes");
  EXPECT_EQ(resumable_text(false), "No");
  // Three states: nullopt stands for an answer not known yet and leaves the text empty instead of
  // claiming "No".
  EXPECT_EQ(resumable_text(std::nullopt), "");
  EXPECT_EQ(speed_text(item_of(10, 0, DownloadStatus::stopped)), "") << "no speed unless downloading";

  EXPECT_EQ(pause_label(DownloadStatus::stopped), "Resume");
  EXPECT_EQ(pause_label(DownloadStatus::error), "Resume");
  EXPECT_EQ(pause_label(DownloadStatus::downloading), "Pause");
  // Waiting and complete downloads have nothing to pause or resume. A failed one keeps its button
  // enabled, since its label offers "Resume".
  EXPECT_FALSE(pause_enabled(DownloadStatus::queued));
  EXPECT_FALSE(pause_enabled(DownloadStatus::complete));
  EXPECT_TRUE(pause_enabled(DownloadStatus::error));

  // The design-system meter takes the colour of the status's name: a
  // stopped download reads "Paused" and is drawn as "Stopped".
  const std::pair<DownloadStatus, std::string_view> names[] = {{DownloadStatus::queued, "Waiting"},
                                                               {DownloadStatus::downloading, "Downloading"},
                                                               {DownloadStatus::stopped, "Stopped"},
                                                               {DownloadStatus::complete, "Complete"},
                                                               {DownloadStatus::error, "Error"}};
  for (const auto& [status, name] : names)
    EXPECT_EQ(status_colour_name(status), name);
}

TEST(ProgressMap, SegmentPlacesRowsAndScrolling) {
  // Without a job: one segment of the bytes downloaded.
  EXPECT_EQ(segment_places(item_of(1000, 500), nullptr), (std::vector<SegmentPlace>{{0, 255}}));
  EXPECT_TRUE(segment_places(item_of(std::nullopt, 500), nullptr).empty()) << "unknown size: no segments";
  EXPECT_TRUE(segment_places(item_of(0, 0), nullptr).empty()) << "zero size: no segments";

  download::JobSnapshot job = model::new_snapshot(*url::Url::parse("http://127.0.0.1/f"));
  // Each segment gives its start, the place it has reached and its end. The received parts are
  // 250, 1 and 0 bytes, which add up to the item's 251.
  job.segments = {{0, 250, 500}, {500, 501, 1000}, {750, 750, 1000}};
  // Places are scaled to the map's width and rounded down. The numbers fit a width of 511: 250 *
  // 511 / 1000 = 127.75 gives 127, 500 gives 255 and 750 gives 383. The second number of each
  // place is the length filled, not the end.
  EXPECT_EQ(segment_places(item_of(1000, 251), &job),
            (std::vector<SegmentPlace>{{0, 127}, {255, 0}, {383, 0}}))
      << "a segment of one byte or none shows only its start mark";

  // The ids come in the order 2, 0, 1 so that the rows prove to be sorted by id, not kept as the
  // job lists them.
  job.connections = {entry_of(Kind::receiving, 2, 9), entry_of(Kind::connecting, 0), entry_of(Kind::done, 1)};
  const auto rows = connection_rows(&job);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, 0u);
  EXPECT_EQ(rows[2].id, 2u);
  EXPECT_TRUE(connection_rows(nullptr).empty());

  EXPECT_EQ(clamp_offset(3, 6), 0u) << "six rows fit: no scrolling";
  // The largest offset is the number of rows less the six that fit: 7 rows allow 1, so 3 is pulled
  // back to 1. With 20 rows the bound is 14, so 10 stays, and a negative offset becomes 0.
  EXPECT_EQ(clamp_offset(3, 7), 1u);
  EXPECT_EQ(clamp_offset(-2, 20), 0u);
  EXPECT_EQ(clamp_offset(10, 20), 10u);

  i18n::set_language("en");
  EXPECT_EQ(connection_info(state_of(Kind::connecting), Transfer::running), "Connecting...");
  EXPECT_EQ(connection_info(state_of(Kind::done), Transfer::running), "");
  // The noun follows the count, so both 1 and a larger number are tried.
  EXPECT_EQ(connection_info(state_of(Kind::limited, 1, "a.example"), Transfer::running),
            "a.example allows 1 connection");
  EXPECT_EQ(connection_info(state_of(Kind::limited, 4, "a.example"), Transfer::running),
            "a.example allows 4 connections");
}

// A paused download keeps the last copy of its job: its connections' cells
// no longer say they connect or receive; a failure or a host's limit stays.
TEST(ProgressMap, ThePausedDownloadsConnectionsReceiveNothing) {
  i18n::set_language("en");
  model::Item item = item_of(1000, 500);
  item.status = model::DownloadStatus::stopped;
  EXPECT_EQ(transfer_of(item), Transfer::ended);
  item.status = model::DownloadStatus::downloading;
  EXPECT_EQ(transfer_of(item), Transfer::ended) << "no task runs it";
  struct Case {
    Kind kind;
    // What the same connection state reads while the transfer runs and, in the next field, after
    // it has ended.
    const char* running;
    const char* ended;
  } cases[] = {
      {Kind::connecting, "Connecting...", ""},
      {Kind::receiving, "Receiving data...", ""},
      {Kind::done, "", ""},
      {Kind::limited, "a.example allows 2 connections", "a.example allows 2 connections"},
  };
  for (const Case& c : cases) {
    // The kind is traced as a number to tell which case failed.
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(connection_info(state_of(c.kind, 2, "a.example"), Transfer::running), c.running);
    EXPECT_EQ(connection_info(state_of(c.kind, 2, "a.example"), Transfer::ended), c.ended);
  }
  EXPECT_TRUE(connection_info(state_of(Kind::retrying), Transfer::ended).empty());
  // Just the beginning is compared: the state was built without an error of its own, and the words
  // after the prefix are not what this test is about.
  EXPECT_TRUE(connection_info(state_of(Kind::error), Transfer::ended).starts_with("Error: "));
}

TEST(ProgressTabs, HiddenTabsAndNames) {
  // The first argument is the download's id, the second whether the completion window is to be
  // shown. A new state starts on the status tab with no tab hidden, which the next checks rely on.
  ProgressState state = new_state(7, true);
  EXPECT_EQ(visible_tabs(state), (std::vector{MainTab::status, MainTab::limit, MainTab::done}));
  hide_current_tab(state);
  EXPECT_TRUE(state.hidden_tabs.empty()) << "the status tab cannot be hidden";
  // Hiding acts on the current tab, so each tab has to be made current before it is hidden.
  state.main_tab = MainTab::done;
  hide_current_tab(state);
  state.main_tab = MainTab::limit;
  hide_current_tab(state);
  // Hidden tabs are kept in the order they were hidden, done before limit, and not in the order of
  // the tabs on screen.
  EXPECT_EQ(state.hidden_tabs, (std::vector{MainTab::done, MainTab::limit}));
  EXPECT_EQ(visible_tabs(state), std::vector{MainTab::status});
  // Hiding the current tab moves the window to one that is still visible.
  EXPECT_EQ(state.main_tab, MainTab::status);
  state.main_tab = MainTab::limit; // hidden: the first visible one shows
  EXPECT_EQ(shown_tab(state), MainTab::status);

  // Asking for a hidden tab by name brings it back and makes it current; the limit tab stays
  // hidden.
  show_tab_by_name(state, "done");
  EXPECT_EQ(state.main_tab, MainTab::done);
  EXPECT_EQ(state.hidden_tabs, std::vector{MainTab::limit});
  // Details are switched off first, to show that naming a torrent tab opens them as well as
  // choosing the tab.
  state.details_shown = false;
  show_tab_by_name(state, "peers");
  EXPECT_EQ(state.torrent_tab, TorrentTab::peers);
  EXPECT_TRUE(state.details_shown);
  // An unknown name changes nothing, so the done tab chosen above is still current.
  show_tab_by_name(state, "nothing");
  EXPECT_EQ(state.main_tab, MainTab::done);
}

TEST(ProgressLimiter, FieldsStartValuesAndChanges) {
  std::string typed = "12a3";
  // Edits the text in place: the letter goes and the digits around it close up.
  keep_digits(typed);
  EXPECT_EQ(typed, "123");
  // What cannot be read as a number counts as 0: an empty field, a sign alone, and also a number
  // too large for 64 bits, which is not cut down to the largest value. A plus before digits is
  // accepted.
  struct Value {
    const char* text;
    std::uint64_t value;
  } values[] = {{"", 0}, {"+", 0}, {"-", 0}, {"+12", 12}, {"99999999999999999999999", 0}, {"40", 40}};
  for (const Value& v : values)
    EXPECT_EQ(field_value(v.text), v.value) << v.text;
  // Bytes become whole kilobytes, rounded down but with at least 1 for these limits: 2047 / 1024
  // gives 1, and 512, which would round to 0, gives 1 too. A 0 in the field would not stand for a
  // limit when read back.
  EXPECT_EQ(kb_text(512), "1");
  EXPECT_EQ(kb_text(2047), "1");
  EXPECT_EQ(kb_text(204800), "200");

  ProgressState state = new_state(7, true);
  model::Item item = item_of(10, 0);
  // A limit kept with the download itself ticks both boxes, the limiter and its remembering.
  item.own_limit = 512;
  load_limiter(state, item);
  EXPECT_TRUE(state.use_limiter);
  EXPECT_TRUE(state.remember_limit);
  EXPECT_EQ(state.limit_text, "1");
  // 4096 would read as "4". The second load must not replace the fields, or it would overwrite
  // what the user is typing.
  item.own_limit = 4096;
  load_limiter(state, item);
  EXPECT_EQ(state.limit_text, "1") << "loaded once per window";

  // The running work's limit shows when the download keeps none of its own;
  // its own wins.
  struct Start {
    const char* name;
    // The limit of the running task, in bytes per second as the item's own limit is; the field
    // text shows kilobytes, so 300 * 1024 reads "300".
    model::SpeedLimit running;
    std::optional<std::uint64_t> own;
    bool on, remember;
    std::string_view text;
  };
  // With no limit at all the field still offers "10" while both boxes are off. A limit that comes
  // from the task switches the limiter on without the remember box, since the download does not
  // keep it. An own limit of 100 bytes shows as "1".
  const Start starts[] = {{"nothing", std::nullopt, std::nullopt, false, false, "10"},
                          {"the work's", 300 * 1024, std::nullopt, true, false, "300"},
                          {"its own wins", 300 * 1024, 2048, true, true, "2"},
                          {"its own alone", std::nullopt, 100, true, true, "1"}};
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    // Each case needs a state of its own, because the limiter's fields are loaded just once per
    // state.
    ProgressState fresh = new_state(7, true);
    model::Item running = item_of(10, 0, DownloadStatus::downloading);
    running.own_limit = s.own;
    // The task is there for its limit alone, which load_limiter falls back on when the item has
    // none.
    running.runtime.task = std::make_shared<LimitedTask>(s.running);
    load_limiter(fresh, running);
    EXPECT_EQ(fresh.use_limiter, s.on);
    EXPECT_EQ(fresh.remember_limit, s.remember);
    EXPECT_EQ(fresh.limit_text, s.text);
  }

  struct Change {
    const char* name;
    // Fields not named in a case keep their defaults, so each case spells out just what matters to
    // it.
    LimiterEdit edit;
    // The change holds whether the limiter is on, the limit in bytes and whether to remember it:
    // "20" becomes 20 * 1024 = 20480. Flipping either box makes a change, and turning off still
    // carries the number. A committed text counts while the limiter is on. Turning on at 0, or
    // committing an empty field, gives nullopt and so sends nothing.
    std::optional<LimitChange> change;
  } changes[] = {
      {"turned on", {.was_on = false, .now_on = true, .text = "20"}, LimitChange{true, 20480, false}},
      {"turned on at 0", {.was_on = false, .now_on = true, .text = "0"}, std::nullopt},
      {"empty field on", {.was_on = true, .now_on = true, .committed = true, .text = ""}, std::nullopt},
      {"turned off", {.was_on = true, .now_on = false, .text = "20"}, LimitChange{false, 20480, false}},
      {"remember while off",
       {.was_remember = false, .now_remember = true, .text = "20"},
       LimitChange{false, 20480, true}},
      {"committed while on",
       {.was_on = true, .now_on = true, .committed = true, .text = "5"},
       LimitChange{true, 5120, false}},
      {"committed while off", {.committed = true, .text = "5"}, std::nullopt},
      {"nothing", {.was_on = true, .now_on = true, .text = "5"}, std::nullopt},
  };
  for (const Change& c : changes)
    EXPECT_EQ(limit_change(c.edit), c.change) << c.name;
  // The first two flags are the box before and now. Turning on at 50 gives 50 * 1024 = 51200; a
  // value of 0, or a box that did not move and a text not committed, gives no change.
  EXPECT_EQ(upload_change(false, true, false, "50"), (UploadLimitChange{true, 51200}));
  EXPECT_EQ(upload_change(false, true, false, "0"), std::nullopt);
  EXPECT_EQ(upload_change(true, true, false, "50"), std::nullopt);

  // Two requests made in one frame reach the application on two frames,
  // the download limit first; the buttons' answer goes before both.
  state.pending_limit = LimitChange{true, 1024, true};
  state.pending_upload = UploadLimitChange{true, 2048};
  // A real button action passes straight through and leaves both pending requests waiting for
  // later frames.
  EXPECT_EQ(take_action(state, {.kind = ProgressAction::Kind::pause}).kind, ProgressAction::Kind::pause);
  // An empty action makes room for a pending request. Taking one also clears it, so the next call
  // reaches the upload limit and the one after that finds nothing; without the clearing the same
  // limit would be sent every frame.
  EXPECT_EQ(take_action(state, {}).kind, ProgressAction::Kind::set_limit);
  EXPECT_EQ(take_action(state, {}),
            (ProgressAction{.kind = ProgressAction::Kind::set_upload, .upload = {true, 2048}}));
  EXPECT_TRUE(take_action(state, {}).is_none());
}

TEST(ProgressCompletion, TheChoicesReachTheModelsRecord) {
  // The second argument is false here, so the record must say not to show the completion window;
  // the last line of the test checks the other value.
  ProgressState state = new_state(7, false);
  state.hang_up = true;
  state.turn_off = true;
  state.power_choice = PowerChoice::hibernate;
  state.force_close = true;
  const app::StatusWindow record = when_done_record(state);
  EXPECT_EQ(record.id, 7u);
  EXPECT_FALSE(record.show_complete);
  EXPECT_TRUE(record.hang_up);
  EXPECT_TRUE(record.turn_off);
  // The record holds the power choice as a plain number, and hibernate has to arrive as 2.
  EXPECT_EQ(record.power_action, 2);
  EXPECT_TRUE(record.force);
  EXPECT_TRUE(new_state(7, true).show_complete_dialog);
}

TEST(ProgressPieces, BarColumnsAndGridCells) {
  // One byte per piece, 1 for a piece that is there. The first 50 of 100 are set, so the edge lies
  // exactly in the middle.
  std::vector<std::uint8_t> hundred(100, 0);
  for (std::size_t i = 0; i < 50; ++i)
    hundred[i] = 1;
  const auto cells = grid_cells(hundred);
  ASSERT_EQ(cells.size(), 100u) << "one cell per piece";
  EXPECT_EQ(cells[49], CellFill::have);
  EXPECT_EQ(cells[50], CellFill::missing);
  // The bar has a fixed number of columns however few the pieces, so 100 pieces are stretched over
  // it. The middle falls at column 255, which is left unchecked; its neighbours must be clearly
  // full and clearly empty.
  const auto bar = bar_columns(hundred);
  ASSERT_EQ(bar.size(), k_bar_columns);
  EXPECT_TRUE(bar[0]);
  EXPECT_TRUE(bar[254]);
  EXPECT_FALSE(bar[256]);
  EXPECT_FALSE(bar[510]);

  // More pieces than the grid has cells, so each cell stands for several. Piece 5 is the one
  // missing.
  std::vector<std::uint8_t> many(10000, 1);
  many[5] = 0;
  const auto grid = grid_cells(many);
  ASSERT_EQ(grid.size(), k_grid_cells);
  for (std::size_t k = 0; k < grid.size(); ++k) {
    // The range is half-open, so last - first is the number of pieces in the cell. Sizes may
    // differ by one at most, or some cells would stand for far more pieces than others.
    const auto [first, last] = covered(k, grid.size(), many.size());
    ASSERT_TRUE(last - first == 10 || last - first == 11) << k;
  }
  // Cell 0 covers at least pieces 0 to 9, among them the missing piece 5, so it is partly filled;
  // cell 1 has all of its pieces.
  EXPECT_EQ(grid[0], CellFill::some);
  EXPECT_EQ(grid[1], CellFill::have);
  EXPECT_EQ(bar_columns({}), std::vector<bool>(k_bar_columns, false)) << "no pieces: no column full";
}

} // namespace
} // namespace tov::dialogs::progress

namespace tov::dialogs::progress {
namespace {

// The files are listed as the open-torrent window lists them: at each level
// folders first, then by name ignoring case; a choice made on the sorted
// rows names the files by their places in the torrent, in its order.
TEST(ProgressTorrentView, FilesAreListedFoldersFirstThenByName) {
  // The chosen files are left unset, which counts every file as chosen; unticking one therefore
  // leaves the other seven.
  torrent::TorrentDetail detail;
  for (const char* path : {"album/zeta.txt", "album/Notes/b.txt", "album/alpha.txt", "album/Beta.txt",
                           "album/notes/a.txt", "album/Notes.txt", "album/Cover/x/y.jpg", "album/cover.jpg"})
    detail.files.push_back({.path = path, .length = 1, .padding = false});
  const TorrentView view = make_view(torrent::TorrentState{}, detail, {});
  std::vector<std::string> paths;
  for (const FileRow& row : view.files)
    paths.push_back(row.path);
  // "Notes" and "notes" are equal when case is ignored but remain two folders. Were they merged,
  // a.txt would come before b.txt; here each folder keeps its own files together.
  EXPECT_EQ(paths, (std::vector<std::string>{"album/Cover/x/y.jpg", "album/Notes/b.txt", "album/notes/a.txt",
                                             "album/alpha.txt", "album/Beta.txt", "album/cover.jpg",
                                             "album/Notes.txt", "album/zeta.txt"}));
  // Unticking the last row (zeta.txt, the torrent's first file).
  const auto choice = toggle_file(view.files, view.files.size() - 1);
  // Toggling can refuse and give nullopt, so the result is checked before it is read.
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->files, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(ProgressTorrentView, FilesPeersTrackersAndTheFileChoice) {
  i18n::set_language("en");
  torrent::TorrentState state;
  state.peers = 1;
  state.known_peers = 3;
  torrent::TorrentDetail detail;
  // The second file is padding and takes place 1 in the torrent, so the visible files have the
  // places 0, 2 and 3.
  detail.files = {{.path = "album/a.bin", .length = 100, .padding = false},
                  {.path = {}, .length = 0, .padding = true},
                  {.path = "album/empty.txt", .length = 0, .padding = false},
                  {.path = "album/notes.txt", .length = 50, .padding = false}};
  // Places in the torrent, not rows of the view: a.bin and empty.txt are chosen, notes.txt is not.
  detail.chosen = std::vector<std::uint64_t>{0, 2};
  detail.trackers = {"http://b.example/announce", "http://a.example/announce"};
  detail.peers = {{.address = "127.0.0.1:7000", .client = "tcp", .received = 5, .sent = 0},
                  {.address = "127.0.0.1:6000", .client = std::nullopt, .received = 5, .sent = 1},
                  {.address = "127.0.0.1:9000", .client = "utp", .received = 80, .sent = 2}};
  // The last argument gives the bytes done for each file, padding included. All 50 bytes of
  // notes.txt are there, and it still reads "Skipped" because it is not chosen.
  const TorrentView view = make_view(state, detail, {25, 0, 0, 50});
  ASSERT_EQ(view.files.size(), 3u) << "padding files are left out";
  EXPECT_EQ(view.files[2].index, 3u) << "numbers count the padding";
  EXPECT_FALSE(view.files[2].chosen);
  EXPECT_EQ(file_done_text(view.files[0]), "25.0%");
  EXPECT_EQ(file_done_text(view.files[1]), "100%") << "an empty chosen file is done";
  EXPECT_EQ(file_done_text(view.files[2]), "Skipped");
  ASSERT_EQ(view.peers.size(), 3u);
  // Peers are sorted by bytes received, most first: 80 comes before the two that sent 5 each.
  EXPECT_EQ(view.peers[0].address, "127.0.0.1:9000");
  EXPECT_EQ(view.peers[1].address, "127.0.0.1:6000") << "ties by address";
  EXPECT_EQ(view.trackers.front(), "http://a.example/announce");

  // A choice holds the places of the files, their total length and whether all are chosen. Ticking
  // row 2 adds place 3: 100 + 0 + 50 = 150, and the flag is true although the padding file is not
  // listed.
  EXPECT_EQ(toggle_file(view.files, 2), (FilesChoice{{0, 2, 3}, 150, true})) << "all files chosen";
  // Unticking a.bin leaves just the empty file. A total of 0 bytes is allowed, because one file is
  // still chosen.
  EXPECT_EQ(toggle_file(view.files, 0), (FilesChoice{{2}, 0, false}));
  const std::vector<FileRow> one{{.path = "a", .length = 1, .index = 0, .chosen = true, .done = 0},
                                 {.path = "b", .length = 1, .index = 1, .chosen = false, .done = 0}};
  EXPECT_EQ(toggle_file(one, 0), std::nullopt) << "the last chosen file stays";

  const auto general = general_rows(&view, model::Item{}, false);
  ASSERT_EQ(general.size(), 8u);
  // Both numbers come from the session's state, carried over by make_view.
  EXPECT_EQ(general[2].second, "1 connected, 3 known");
  EXPECT_EQ(general[7].second, "Stops when the download finishes");
}

// The General tab without the session's statistics (a running torrent the
// session cannot describe yet) says nothing of peers and reckons the share
// ratio from the download's own bytes; with them, from the session's.
TEST(ProgressTorrentView, TheGeneralTabOfAnEmptyViewUsesTheDownloadsOwnBytes) {
  i18n::set_language("en");
  model::Item item;
  item.downloaded = 400;
  // The torrent's record has to exist before the uploaded count is written into it.
  item.torrent = model::TorrentSpec{};
  item.torrent->uploaded = 100;
  struct Case {
    const char* name;
    std::optional<TorrentView> view;
    const char* peers;
    // The ratio is uploaded over downloaded. The item's own bytes give 100 / 400 = 0.25, also for
    // an empty view, whose 50 downloaded bytes are ignored. The session's view replaces the
    // divisor: 100 / 50 = 2.00.
    const char* ratio;
  } cases[] = {
      {"no view", std::nullopt, "", "0.25"},
      {"an empty view", TorrentView{.downloaded = 50, .empty = true}, "", "0.25"},
      {"the session's view", TorrentView{.live_peers = 2, .known_peers = 5, .downloaded = 50},
       "2 connected, 5 known", "2.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing view is passed as a null pointer, which the function has to accept; the number of
    // rows stays 8 in each case, so the places checked below hold.
    const auto general = general_rows(c.view ? &*c.view : nullptr, item, true);
    ASSERT_EQ(general.size(), 8u);
    EXPECT_EQ(general[2].second, c.peers);
    EXPECT_EQ(general[4].second, c.ratio);
  }
}

// A torrent whose trackers were all refused says so, and why, instead of
// only that peers come from elsewhere.
TEST(ProgressTorrentView, TheTrackersTabTellsWhichTrackersAreNotCalledAndWhy) {
  i18n::set_language("en");
  using torrent::TrackerRefusal;
  struct Case {
    const char* name;
    std::vector<std::string> called;
    std::vector<torrent::RefusedTracker> refused;
    std::vector<std::string> rows;
  };
  // Called trackers and refused ones are each sorted by address, and the called come first: in the
  // last case the ftp address would otherwise precede the http one. The "None" row appears when
  // both lists are empty; a refused tracker is enough to replace it with the reason.
  const Case cases[] = {
      {"none named", {}, {}, {"None: peers come from the DHT and other peers"}},
      {"called ones only",
       {"http://b.example/announce", "http://a.example/announce"},
       {},
       {"http://a.example/announce", "http://b.example/announce"}},
      {"every one refused",
       {},
       {{"http://127.0.0.1:6969/announce", TrackerRefusal::local},
        {"udp://tracker.example:80", TrackerRefusal::udp_by_proxy}},
       {"http://127.0.0.1:6969/announce (not called: on this computer or the local network)",
        "udp://tracker.example:80 (not called: udp does not go through the proxy)"}},
      {"refused ones by address too",
       {},
       {{"http://127.0.0.1:45009/b/announce", TrackerRefusal::local},
        {"http://127.0.0.1:45008/a/announce", TrackerRefusal::local}},
       {"http://127.0.0.1:45008/a/announce (not called: on this computer or the local network)",
        "http://127.0.0.1:45009/b/announce (not called: on this computer or the local network)"}},
      {"one of two refused",
       {"http://a.example/announce"},
       {{"ftp://a.example/", TrackerRefusal::not_an_address}},
       {"http://a.example/announce", "ftp://a.example/ (not called: not an http, https or udp address)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    torrent::TorrentDetail detail;
    detail.trackers = c.called;
    detail.refused = c.refused;
    EXPECT_EQ(tracker_rows(make_view(torrent::TorrentState{}, detail, {})), c.rows);
  }
}

// A running torrent whose named trackers were all refused, with no peer,
// says so where its status is shown; every other torrent keeps its status.
TEST(ProgressTorrentView, TheStatusSaysNoTrackerIsCalledOnlyWhenNoneCanBe) {
  i18n::set_language("en");
  using model::DownloadStatus;
  const torrent::RefusedTracker local{"http://127.0.0.1:6969/announce", torrent::TrackerRefusal::local};
  struct Case {
    const char* name;
    DownloadStatus status;
    std::vector<std::string> called;
    std::vector<torrent::RefusedTracker> refused;
    std::uint64_t peers;
    // The text that takes the place of the usual status, or nullopt when the usual status stands.
    // It needs four things together: the download runs, a tracker was refused, none is called and
    // no peer is connected. Each later case breaks one of them.
    std::optional<std::string> want;
  } cases[] = {
      {"running, its only tracker refused", DownloadStatus::downloading, {}, {local}, 0, "No tracker called"},
      {"running, a peer connected", DownloadStatus::downloading, {}, {local}, 1, std::nullopt},
      {"running, another tracker called",
       DownloadStatus::downloading,
       {"http://a.example/announce"},
       {local},
       0,
       std::nullopt},
      {"running, no tracker named", DownloadStatus::downloading, {}, {}, 0, std::nullopt},
      {"paused", DownloadStatus::stopped, {}, {local}, 0, std::nullopt},
      {"complete", DownloadStatus::complete, {}, {local}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    torrent::TorrentDetail detail;
    detail.trackers = c.called;
    detail.refused = c.refused;
    TorrentView view = make_view(torrent::TorrentState{}, detail, {});
    // The peer count is set on the finished view, since the state given to make_view is an empty
    // one.
    view.live_peers = c.peers;
    model::Item item;
    item.status = c.status;
    EXPECT_EQ(refused_trackers_status(view, item), c.want);
  }
}

// The pieces of a torrent the engine reports in error are not shown; a
// paused one's are.
TEST(ProgressTorrentView, ATorrentInErrorShowsNoPieces) {
  torrent::TorrentDetail detail;
  // The same three pieces serve each kind, so a difference in the result can come from the kind
  // alone; the error case must drop them although the detail still holds them.
  detail.have = {1, 0, 1};
  torrent::TorrentState state;
  for (const auto& [kind, pieces] : {std::pair{torrent::k_paused, 3u}, std::pair{torrent::k_downloading, 3u},
                                     std::pair{torrent::k_error, 0u}}) {
    state.kind = kind;
    EXPECT_EQ(make_view(state, detail, {}).have.size(), pieces) << int(kind);
  }
}

} // namespace
} // namespace tov::dialogs::progress
