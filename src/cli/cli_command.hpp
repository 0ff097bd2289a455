#pragma once
// The parsed command line of the command-line mode: one value per
// subcommand, moved out of the parser's matches. The run reads only this.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/url.hpp"
#include "cli/command.hpp"
#include "cli/parser.hpp"
#include "engine/core/verify.hpp"
#include "engine/dns/dns.hpp"

namespace tov::cli {

struct Get {
  url::Url url;
  std::filesystem::path output;
  std::uint32_t connections = 8;
  std::vector<std::string> headers;
  std::optional<verify::Hash> checksum;
  dns::DnsChoice dns;
  std::optional<std::string> adapter;
  bool direct = false;
};
struct Status {};
struct InstallYtdlp {};
struct InstallFfmpeg {};
struct InstallGalleryDl {};
struct GalleryGet {
  std::string url;
  std::filesystem::path output;
  std::optional<std::uint64_t> limit;
  std::optional<std::string> adapter;
};
struct VideoInfo {
  std::string url;
};
struct VideoGet {
  std::string url;
  std::string format;
  std::filesystem::path output;
  std::string subs;
  bool auto_subs = false;
  bool embed_subs = false;
  std::optional<std::string> adapter;
};
struct PlaylistInfo {
  std::string url;
  std::uint64_t from = 1;
  std::optional<std::uint64_t> count;
};
struct PlaylistGet {
  std::string url;
  std::string format;
  std::filesystem::path output;
  std::uint64_t from = 1;
  std::optional<std::uint64_t> count;
};
struct TorrentCreate {
  std::filesystem::path path;
  std::filesystem::path output;
};
struct TorrentInfo {
  std::string source;
};
struct TorrentGet {
  std::string source;
  std::filesystem::path output;
  // None: every file.
  std::optional<std::vector<std::uint64_t>> files;
  std::optional<std::uint64_t> seconds;
  bool use_existing = false;
};
struct Pause {
  std::vector<std::uint64_t> ids;
};
struct Start {
  std::vector<std::uint64_t> ids;
};
struct Remove {
  std::vector<std::uint64_t> ids;
};
struct Delete {
  std::vector<std::uint64_t> ids;
};
struct Pair {};
struct Api {
  std::string state; // "on" or "off"
};
struct Resume {
  std::filesystem::path state;
  std::uint32_t connections = 8;
  std::vector<std::string> headers;
  bool direct = false;
};

// In the order of the subcommands, which is also the run's dispatch order.
using CliCommand = std::variant<Get, Status, InstallYtdlp, InstallFfmpeg, InstallGalleryDl, GalleryGet,
                                VideoInfo, VideoGet, PlaylistInfo, PlaylistGet, TorrentCreate, TorrentInfo,
                                TorrentGet, Pause, Start, Remove, Delete, Pair, Api, Resume>;

struct Cli {
  bool json = false;
  CliCommand command;
};

// Moves every field out of the matches of a parse of the `tov-cli` tree.
std::expected<CliCommand, ParserError> command_from_matches(Matches matches);

// The json flag, then the command.
std::expected<Cli, ParserError> cli_from_matches(Matches matches);

} // namespace tov::cli
