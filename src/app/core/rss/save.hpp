#pragma once
// Writing "rss.json" without holding up the UI thread. Changes only mark
// the store changed; the logic step hands the whole store to a writer thread
// at most once per k_save_gap, so a burst of edits (a rule typed keystroke
// by keystroke, many results in one step) becomes one write. Each write
// replaces the file atomically (a temporary file beside it, flushed, then
// renamed), so the file is always a whole store, old or new. A store that
// was loaded from an unreadable file is never written: that file may hold
// the user's feeds and rules.
//
// Threads: every member on the application object's owner; the writing
// itself on the saver's own thread, which shares only the job slot.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/core/rss/store.hpp"
#include "app/store/saver.hpp"
#include "base/thread.hpp"

namespace tov::rss {

inline constexpr std::chrono::milliseconds k_save_gap{500};

class StoreSaver {
public:
  // `path` none: nothing is ever written. `writer` empty: an atomic save.
  StoreSaver(std::optional<std::filesystem::path> path, bool may_write,
             store::ListSaveSlot::Writer writer = {});
  ~StoreSaver();
  StoreSaver(const StoreSaver&) = delete;
  StoreSaver& operator=(const StoreSaver&) = delete;

  void changed() { dirty_ = true; }
  bool dirty() const { return dirty_; }

  // Hands the store over when it changed and the last hand-off is k_save_gap
  // old; logs the outcome of a finished write. How soon it wants another
  // pass while a change waits.
  std::optional<std::chrono::milliseconds> step(const Store& store,
                                                std::chrono::steady_clock::time_point now);
  // Hands a changed store over at once and waits for the write, at most
  // `limit` (teardown). False when the writer is still busy then.
  bool flush(const Store& store, std::chrono::milliseconds limit);

private:
  void hand_over(const Store& store, std::chrono::steady_clock::time_point now);
  void report();

  std::optional<std::filesystem::path> path_;
  std::shared_ptr<store::ListSaveSlot> slot_;
  StoppableThread thread_;
  bool dirty_ = false;
  bool told_refusal_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_handoff_;
};

// The file's bytes: the store as pretty JSON, members in file order.
std::expected<std::string, std::string> store_bytes(const Store& store);

} // namespace tov::rss
