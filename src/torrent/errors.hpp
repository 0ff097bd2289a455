#pragma once
// The torrent layer's errors: one kind each, with its English sentence.

#include <expected>
#include <string>

namespace tov::torrent {

enum class TorrentErrorKind {
  not_a_torrent,
  unsafe_name,
  no_metadata,
  not_in_list,
  message,
};

class [[nodiscard]] TorrentError {
public:
  TorrentError(TorrentErrorKind kind) : kind_(kind) {} // NOLINT: implicit by design
  static TorrentError unsafe_name(std::string path, std::string reason);
  static TorrentError text(std::string text);

  TorrentErrorKind kind() const { return kind_; }
  // For unsafe_name: the file's path text and the reason.
  const std::string& path() const { return first_; }
  const std::string& reason() const { return second_; }
  std::string message() const;

  friend bool operator==(const TorrentError&, const TorrentError&) = default;

private:
  TorrentErrorKind kind_;
  std::string first_;
  std::string second_;
};

template <class T> using TorrentResult = std::expected<T, TorrentError>;

} // namespace tov::torrent
