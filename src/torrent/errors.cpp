/*
 * Builds the torrent layer's errors and words them; two text fields are shared by the kinds, so
 * their meaning depends on `kind_`.
 */
#include "torrent/errors.hpp"

#include <utility>

#include <fmt/format.h>

namespace tov::torrent {

TorrentError TorrentError::unsafe_name(std::string path, std::string reason) {
  TorrentError error(TorrentErrorKind::unsafe_name);
  error.first_ = std::move(path);
  error.second_ = std::move(reason);
  return error;
}

TorrentError TorrentError::text(std::string text) {
  TorrentError error(TorrentErrorKind::message);
  error.first_ = std::move(text);
  return error;
}

// The switch has no default, so compilers can warn when a new kind lacks a sentence. Only
// `message` reaches the last return; built from the bare kind, without `text`, it gives an empty
// string.
std::string TorrentError::message() const {
  switch (kind_) {
  case TorrentErrorKind::not_a_torrent:
    return "this is not a magnet link or a .torrent file";
  case TorrentErrorKind::unsafe_name:
    return fmt::format("this torrent has a file name that isn't safe to write here: {} ({})", first_,
                       second_);
  case TorrentErrorKind::no_metadata:
    return "no peer sent the torrent's file list in time";
  case TorrentErrorKind::not_in_list:
    return "this torrent is not in the list";
  case TorrentErrorKind::message:
    break;
  }
  return first_;
}

} // namespace tov::torrent
