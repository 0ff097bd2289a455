/*
 * Filters, sorts and moves one torrent's state and detail into a TorrentView, from which the other
 * functions derive their texts without changing it. Sorting parts a file's row from its place in
 * the torrent, so each row carries its original index and toggle_file maps the rows back through
 * it. What the view does not hold, such as the amount sent, comes from the download's own item.
 * Nothing is kept here between calls.
 */
#include "app/dialogs/progress/torrent_view.hpp"

#include <algorithm>

#include "app/model/amount_text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/file_order.hpp"

namespace tov::dialogs::progress {

// The detail comes by value because its vectors are moved into the view. The view's empty flag
// keeps its default, false, so a caller that has no detail to show sets it itself.
TorrentView make_view(const torrent::TorrentState& state, torrent::TorrentDetail detail,
                      const std::vector<std::uint64_t>& file_progress) {
  TorrentView view;
  view.live_peers = state.peers;
  view.known_peers = state.known_peers;
  view.downloaded = state.fetched;
  for (std::size_t i = 0; i < detail.files.size(); ++i) {
    const torrent::TorrentFile& file = detail.files[i];
    // The counter runs on past a padding file, so i stays the key into detail.files, detail.chosen
    // and file_progress alike. Files a, padding, b give two rows with the indexes 0 and 2.
    if (file.padding)
      continue;
    // No choice list at all means that every file is chosen; a list that is present but empty
    // means that none is.
    const bool chosen = !detail.chosen || std::ranges::find(*detail.chosen, i) != detail.chosen->end();
    // The progress list may be shorter than the file list; a file beyond its end counts as 0 bytes
    // done.
    view.files.push_back({.path = file.path,
                          .length = file.length,
                          .index = i,
                          .chosen = chosen,
                          .done = i < file_progress.size() ? file_progress[i] : 0});
  }
  // The rows move only after their index is recorded. Paths that compare equal keep the torrent's
  // order, so they do not swap between frames.
  std::ranges::stable_sort(view.files, [](const FileRow& a, const FileRow& b) {
    return torrent::path_listed_before(a.path, b.path);
  });
  view.peers = std::move(detail.peers);
  // Received amounts of 500, 900 and 500 from the addresses b, c and a are listed as c, a, b.
  std::ranges::stable_sort(view.peers, [](const torrent::TorrentPeer& a, const torrent::TorrentPeer& b) {
    return a.received != b.received ? a.received > b.received : a.address < b.address;
  });
  view.trackers = std::move(detail.trackers);
  std::ranges::sort(view.trackers);
  view.refused = std::move(detail.refused);
  std::ranges::sort(view.refused, {}, &torrent::RefusedTracker::address);
  // The engine's bookkeeping of a torrent in error tells nothing to trust.
  if (state.kind != torrent::k_error)
    view.have = std::move(detail.have);
  view.piece_length = detail.piece_length;
  return view;
}

std::string file_done_text(const FileRow& row) {
  // This comes first, so a skipped file shows no share even when some of its bytes are there.
  if (!row.chosen)
    return std::string(i18n::tr("Skipped"));
  // An empty file would divide zero by zero below.
  if (row.length == 0)
    return i18n::format_percent(1.0, 0);
  // 512 of 2048 bytes is a share of 0.25. The cap holds the share at 1.0 when more bytes are
  // reported than the file is long.
  return i18n::format_percent(std::min(1.0, static_cast<double>(row.done) / static_cast<double>(row.length)),
                              1);
}

// Here row is a position in the sorted list, not the torrent's file index. The rows passed in stay
// as they are; the caller gets the new choice to apply.
std::optional<FilesChoice> toggle_file(const std::vector<FileRow>& files, std::size_t row) {
  if (row >= files.size())
    return std::nullopt;
  FilesChoice choice;
  bool all = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Take rows with the indexes 2 (chosen) and 0 (not chosen). Flipping row 1 collects 2 then 0,
    // sorted below to 0, 2, and all stays true.
    const bool chosen = i == row ? !files[i].chosen : files[i].chosen;
    all = all && chosen;
    if (!chosen)
      continue;
    choice.files.push_back(files[i].index);
    choice.total_size += files[i].length;
  }
  // Unchoosing the last chosen file gives the same answer as a row out of range: no change to
  // make.
  if (choice.files.empty())
    return std::nullopt;
  // The rows are listed by name; the choice keeps the torrent's own order.
  std::ranges::sort(choice.files);
  // This speaks of the listed rows alone: padding files have no row and cannot make it false.
  choice.all = all;
  return choice;
}

namespace {

// Short enough for the tab's one column beside a tracker's address.
std::string_view refusal_sentence(torrent::TrackerRefusal why) {
  // The local case leaves the switch to reach the shared sentence at the end, which keeps a return
  // on every path.
  switch (why) {
  case torrent::TrackerRefusal::not_an_address:
    return i18n::tr("not an http, https or udp address");
  case torrent::TrackerRefusal::udp_by_proxy:
    return i18n::tr("udp does not go through the proxy");
  case torrent::TrackerRefusal::local:
    break;
  }
  return i18n::tr("on this computer or the local network");
}

} // namespace

std::vector<std::string> tracker_rows(const TorrentView& view) {
  std::vector<std::string> rows = view.trackers;
  // A torrent whose trackers were refused has some: the rows below say why
  // none is called.
  if (rows.empty() && view.refused.empty())
    rows.emplace_back(i18n::tr("None: peers come from the DHT and other peers"));
  // The address is isolated as left-to-right text, so a right-to-left translation around it does
  // not reorder its parts.
  for (const torrent::RefusedTracker& tracker : view.refused)
    rows.push_back(
        i18n::format_named(i18n::tr("{tracker} (not called: {reason})"),
                           {{"tracker", i18n::isolate_bidi(i18n::left_to_right_isolate, tracker.address)},
                            {"reason", refusal_sentence(tracker.why)}}));
  return rows;
}

std::optional<std::string> refused_trackers_status(const TorrentView& view, const model::Item& item) {
  // An empty view has zero peers only because nothing was filled in, so it must not count as a
  // torrent without peers.
  if (item.status != model::DownloadStatus::downloading || view.empty || !view.trackers.empty() ||
      view.refused.empty() || view.live_peers > 0)
    return std::nullopt;
  return std::string(i18n::tr("No tracker called"));
}

// Any nonzero entry counts as a piece that is there: 1, 0, 1 reads as 2 of 3. A torrent in error
// has no entries and reads as 0 of 0.
std::string pieces_summary(const TorrentView& view) {
  const auto had =
      static_cast<std::uint64_t>(std::ranges::count_if(view.have, [](auto h) { return h != 0; }));
  return i18n::format_named(i18n::tr("{have} of {total} pieces ({size} each)"),
                            {{"have", i18n::format_count(had)},
                             {"total", i18n::format_count(view.have.size())},
                             {"size", model::format_size(view.piece_length)}});
}

// The same eight rows come back in the same order whatever is known; a null view leaves the values
// of Pieces and Peers blank.
std::vector<std::pair<std::string, std::string>> general_rows(const TorrentView* view,
                                                              const model::Item& item, bool keep_sharing) {
  // An item without a torrent record gets default values here, so the rows below need no check of
  // their own.
  const model::TorrentSpec spec = item.torrent.value_or(model::TorrentSpec{});
  std::string pieces, peers;
  std::uint64_t downloaded = item.downloaded;
  if (view) {
    const auto had =
        static_cast<std::uint64_t>(std::ranges::count_if(view->have, [](auto h) { return h != 0; }));
    pieces = i18n::format_named(i18n::tr("{have} of {total} ({size} each)"),
                                {{"have", i18n::format_count(had)},
                                 {"total", i18n::format_count(view->have.size())},
                                 {"size", model::format_size(view->piece_length)}});
  }
  // Without the session's statistics, nothing is said of its peers and the
  // ratio is the download's own.
  if (view && !view->empty) {
    peers = i18n::format_named(
        i18n::tr("{live} connected, {known} known"),
        {{"live", i18n::format_count(view->live_peers)}, {"known", i18n::format_count(view->known_peers)}});
    downloaded = view->downloaded;
  }
  // With nothing downloaded the ratio is 0 instead of a division by zero. 300 bytes sent against
  // 200 downloaded give 1.50.
  const double ratio =
      downloaded == 0 ? 0 : static_cast<double>(spec.uploaded) / static_cast<double>(downloaded);
  return {
      {std::string(i18n::tr("Info hash")), spec.hash},
      {std::string(i18n::tr("Pieces")), pieces},
      {std::string(i18n::tr("Peers")), peers},
      {std::string(i18n::tr("Sent")), model::format_size(spec.uploaded)},
      {std::string(i18n::tr("Share ratio")), i18n::format_decimal(ratio, 2)},
      {std::string(i18n::tr("Shared for")), model::format_duration(static_cast<double>(spec.seeded_secs))},
      {std::string(i18n::tr("Saved in")), spec.folder.string()},
      {std::string(i18n::tr("Sharing")),
       std::string(i18n::tr(keep_sharing ? "Goes on after the download finishes"
                                         : "Stops when the download finishes"))},
  };
}

} // namespace tov::dialogs::progress
