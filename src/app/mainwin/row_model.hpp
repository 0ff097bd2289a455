#pragma once
// The rows in view, kept between frames. The main window asks for them every
// frame; recomputing them from scratch (view_rows) walks and sorts the whole
// list and composes every text of every row each time, which with ten
// thousand downloads costs more than a frame. This model answers the same
// (held to view_rows by the tests) but works only on change:
//
// - Each frame `refresh` compares, per download, a small stamp of the fields
//   the view reads (status, sizes, speed, task, the lengths of its texts) and,
//   for a sixteenth of the list in turn, a hash of its texts. Nothing
//   changed: nothing is done, and `revision` stays.
// - With the App's count of list changes in the source, a refresh that finds
//   the count where it was compares only the live downloads (running ones,
//   torrents, those whose status a task tells) and the sixteenth of the list
//   whose texts are due; a change the count missed still shows within
//   sixteen frames.
// - A change of the query (view, tab, search, filters, visible columns,
//   extraction, language), of the queues, or a removal from the list
//   rebuilds the order once; a change of the sort alone only sorts again;
//   downloads added at the end are merged in like changed ones.
// - Changed downloads only are re-evaluated; when their sort keys or their
//   membership changed they are taken out of the order and merged back in
//   (one linear pass), otherwise the order stays.
// - Row texts are composed only for the rows asked for (the visible slots)
//   and kept until their download changes; at most `k_row_cache` rows are
//   kept.
//
// Threads: the application object's owner. The records handed to refresh
// must stay unchanged until the next refresh; row() reads them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/mainwin/rows.hpp"
#include "app/settings/display_order.hpp"

namespace tov::list {

class RowModel {
public:
  // Rows kept composed beyond the ones last asked for.
  static constexpr std::size_t k_row_cache = 512;
  // The share of the list whose texts are hashed again each frame after a
  // counted change, and while nothing counted changed.
  static constexpr std::size_t k_text_slices = 16;
  static constexpr std::size_t k_quiet_text_slices = 64;

  // Brings the rows in view up to date. A change of the current language
  // recomposes every text.
  void refresh(const ListSource& source, const ViewQuery& query);
  // Forgets every composed text.
  void invalidate_texts();
  // Checks the texts of every download at the next refresh (after an edit
  // that may have changed a name or a description without changing its
  // length). Without it, each refresh checks 1/16 of the list in turn (1/64
  // while nothing counted changed).
  void check_all_texts() { check_all_texts_ = true; }

  std::span<const std::uint64_t> ids() const { return ids_; }
  std::size_t size() const { return ids_.size(); }
  // The row at a position in view, composed on first use after a change.
  const ListRow& row(std::size_t index);
  // Composes the rows of the positions [first, first + count) (the visible
  // slots) and trims the kept rows to those when more than k_row_cache are
  // kept.
  void prepare(std::size_t first, std::size_t count);

  // Grows whenever the ids in view or a row's texts may have changed.
  std::uint64_t revision() const { return revision_; }

  // What the model did, for tests and the benchmark.
  struct Counters {
    std::uint64_t rebuilds = 0;      // orders built from scratch
    std::uint64_t resorts = 0;       // orders sorted again for a new sort
    std::uint64_t reorders = 0;      // merges of changed downloads
    std::uint64_t changed = 0;       // downloads re-evaluated
    std::uint64_t rows_composed = 0; // rows whose texts were made
    std::uint64_t rows_updated = 0;  // rows whose progress texts were made again
    friend bool operator==(const Counters&, const Counters&) = default;
  };
  const Counters& counters() const { return counters_; }

private:
  // What the view reads of one download. Texts are held by their lengths
  // (compared every frame: they sit in the record itself) and one hash of
  // their bytes (compared for a slice of the list each frame, and for every
  // download whose other fields changed).
  struct Stamp {
    std::uint64_t id = 0;
    model::DownloadStatus status{};
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> size;
    double speed = 0;
    const void* task = nullptr;
    const void* progress = nullptr;
    std::optional<model::TorrentCheck> torrent_check;
    model::Category category;
    bool torrent = false;
    std::uint64_t uploaded = 0;
    bool remote = false;
    std::array<std::uint64_t, 5> lengths{}; // name, description, error, last try, added (+1 when present)
    std::uint64_t text_hash = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct Entry {
    Stamp stamp;
    model::SortKey key;
    bool shown = false;
    bool in_queue = false;
    bool extracting = false;
    // Its status text is read from a running task (a debrid transfer's
    // phase), which no record field shows: compared by the text itself.
    bool volatile_texts = false;
    std::string volatile_status;
    // The file name and description lower-cased, made once when needed.
    std::optional<std::string> lower_name;
    std::optional<std::string> lower_description;
    std::optional<ListRow> row;
    // Only its progress moved since the row was made: the progress cells are
    // made again, the others kept.
    bool progress_stale = false;
  };

  static bool same_fields(const Stamp& stamp, const model::Item& item);
  static std::uint64_t text_hash(const model::Item& item);
  static Stamp stamp_of(const model::Item& item);
  // The two stamps differ at most in what a running download's progress
  // moves (bytes, speed, its progress copy, bytes uploaded).
  static bool only_progress(const Stamp& a, const Stamp& b);
  // Moves with every frame, without a change the App counts.
  static bool live(const Entry& entry);
  void note_checked();
  void rebuild();
  void resort();
  const std::string& lower_name(std::size_t position);
  const std::string& lower_description(std::size_t position);
  model::SortKey key_of(std::size_t position);
  void evaluate(std::size_t position);
  bool before(std::size_t a, std::size_t b) const;
  void sort_order();
  void publish_ids();
  RowContext context_of(const Entry& entry) const;
  void drop_row(Entry& entry);
  void compact_composed();

  ListSource source_;
  ViewQuery query_;
  std::optional<std::size_t> language_key_;
  std::vector<std::vector<std::uint64_t>> queue_items_;
  std::unordered_set<std::uint64_t> queued_;
  std::unordered_set<std::uint64_t> view_queue_;          // of a Queue view
  std::string search_;                                    // prepared
  std::array<std::string, k_column_count> lower_filters_; // the text filters lower-cased
  bool built_ = false;
  // The change count and the records the last check of every download saw.
  std::optional<std::uint64_t> checked_changes_;
  const model::Item* checked_items_ = nullptr;
  std::vector<std::size_t> live_; // positions compared at every refresh
  bool check_all_texts_ = false;
  std::size_t text_cursor_ = 0; // the next slice whose texts are checked

  std::vector<Entry> entries_;        // by position in the list
  std::vector<std::size_t> order_;    // positions shown, in display order
  std::vector<std::uint64_t> ids_;    // the ids of order_
  std::vector<std::size_t> composed_; // positions whose row was composed (may repeat)
  std::size_t composed_count_ = 0;
  std::uint64_t revision_ = 0;
  Counters counters_;
  std::optional<model::UiLanguage> language_;
};

} // namespace tov::list
