#pragma once
// Whether the download list changed since it was last handed to the saver,
// and a count of every time it was marked so.
//
// Every path that changes a download, the list or the queues marks the list
// dirty (or the change would not reach the list file); the count lets the
// downloads list's views skip their check of every record while it stays.
// Changes the list file does not hold (a running download's bytes and speed)
// do not count: the views revisit running downloads each frame.
//
// Threads: the application object's owner.

#include <cstdint>

namespace tov::app {

class ListChanges {
public:
  ListChanges() = default;
  // Marking the list dirty counts a change; clearing it (handed to the
  // saver) does not.
  ListChanges& operator=(bool dirty) {
    dirty_ = dirty;
    if (dirty)
      ++count_;
    return *this;
  }
  operator bool() const { return dirty_; } // NOLINT(google-explicit-constructor): reads as the flag it was
  // Grows with every change.
  std::uint64_t count() const { return count_; }

private:
  bool dirty_ = false;
  std::uint64_t count_ = 0;
};

} // namespace tov::app
