/*
 * Moves the values of a finished parse into the typed command the run works with. The json flag is
 * taken from the top level, then the subcommand's name picks the branch that builds its struct
 * from the nested matches. Ids and value types have to agree with the tree in command.cpp: a wrong
 * type aborts, while a wrong id reads as a missing value. Values are moved, not copied, so an id
 * is meant to be read once.
 */
#include "cli/cli_command.hpp"

#include <cstdlib>
#include <utility>

#include <fmt/format.h>

namespace tov::cli {

namespace {

// Reads the fields of one subcommand's matches by id and type. A stored
// value of another type means the tree and the variants disagree: a fault of
// the program, not of the input.
class Fields {
public:
  explicit Fields(Matches& matches) : matches_(matches) {}

  // An absent id and an id with an empty value list are the same error. Options with a default
  // text in the tree are read through here too, since they are expected to have a value even when
  // the user gave none.
  template <class T> std::expected<T, ParserError> required(std::string_view id) {
    auto found = matches_.values.find(id);
    if (found == matches_.values.end() || found->second.empty())
      return std::unexpected(
          ParserError{ParserError::Kind::missing_required_argument,
                      fmt::format("the following required argument was not provided: {}", id),
                      {}});
    return take<T>(found->second.front());
  }

  template <class T> std::optional<T> optional(std::string_view id) {
    auto found = matches_.values.find(id);
    if (found == matches_.values.end() || found->second.empty())
      return std::nullopt;
    return take<T>(found->second.front());
  }

  // Keeps the order of the stored values. An absent id gives an empty list, so a caller that must
  // tell "not given" from "empty" has to ask the matches first.
  template <class T> std::vector<T> list(std::string_view id) {
    std::vector<T> out;
    auto found = matches_.values.find(id);
    if (found != matches_.values.end())
      for (Value& value : found->second)
        out.push_back(take<T>(value));
    return out;
  }

  bool flag(std::string_view id) { return optional<bool>(id).value_or(false); }

private:
  // Leaves a moved-from value in the matches: reading the same string or path again would not find
  // its old content.
  template <class T> static T take(Value& value) {
    if (!std::holds_alternative<T>(value)) {
      std::fputs("internal error: the command tree and the command value disagree\n", stderr);
      std::abort();
    }
    return std::move(std::get<T>(value));
  }

  Matches& matches_;
};

using Path = std::filesystem::path;

std::expected<CliCommand, ParserError> read_variant(std::string_view name, Matches& matches) {
  // Sees this subcommand's matches only, so ids may repeat across subcommands with other types:
  // "state" is a string for `api` and a path for `resume`.
  Fields f(matches);
  if (name == "get")
    return Get{TRY(f.required<url::Url>("url")),
               TRY(f.required<Path>("output")),
               TRY(f.required<std::uint32_t>("connections")),
               f.list<std::string>("headers"),
               f.optional<verify::Hash>("checksum"),
               TRY(f.required<dns::DnsChoice>("dns")),
               f.optional<std::string>("adapter"),
               f.flag("direct")};
  if (name == "status")
    return Status{};
  if (name == "install-ytdlp")
    return InstallYtdlp{};
  if (name == "install-ffmpeg")
    return InstallFfmpeg{};
  if (name == "install-gallery-dl")
    return InstallGalleryDl{};
  if (name == "gallery-get")
    return GalleryGet{TRY(f.required<std::string>("url")), TRY(f.required<Path>("output")),
                      f.optional<std::uint64_t>("limit"), f.optional<std::string>("adapter")};
  if (name == "video-info")
    return VideoInfo{TRY(f.required<std::string>("url"))};
  if (name == "video-get")
    return VideoGet{TRY(f.required<std::string>("url")),
                    TRY(f.required<std::string>("format")),
                    TRY(f.required<Path>("output")),
                    TRY(f.required<std::string>("subs")),
                    f.flag("auto_subs"),
                    f.flag("embed_subs"),
                    f.optional<std::string>("adapter")};
  if (name == "playlist-info")
    return PlaylistInfo{TRY(f.required<std::string>("url")), TRY(f.required<std::uint64_t>("from")),
                        f.optional<std::uint64_t>("count")};
  if (name == "playlist-get")
    return PlaylistGet{TRY(f.required<std::string>("url")), TRY(f.required<std::string>("format")),
                       TRY(f.required<Path>("output")), TRY(f.required<std::uint64_t>("from")),
                       f.optional<std::uint64_t>("count")};
  if (name == "torrent-create")
    return TorrentCreate{TRY(f.required<Path>("path")), TRY(f.required<Path>("output"))};
  if (name == "torrent-info")
    return TorrentInfo{TRY(f.required<std::string>("source"))};
  if (name == "torrent-get") {
    TorrentGet get{TRY(f.required<std::string>("source")), TRY(f.required<Path>("output")), std::nullopt,
                   std::nullopt, false};
    // Asked before the list is read, because list() would turn an absent option into an empty
    // selection, while nullopt stands for every file.
    if (matches.contains("files"))
      get.files = f.list<std::uint64_t>("files");
    get.seconds = f.optional<std::uint64_t>("seconds");
    get.use_existing = f.flag("use_existing");
    return get;
  }
  if (name == "pause")
    return Pause{f.list<std::uint64_t>("ids")};
  if (name == "start")
    return Start{f.list<std::uint64_t>("ids")};
  if (name == "remove")
    return Remove{f.list<std::uint64_t>("ids")};
  if (name == "delete")
    return Delete{f.list<std::uint64_t>("ids")};
  if (name == "pair")
    return Pair{};
  if (name == "api")
    return Api{TRY(f.required<std::string>("state"))};
  if (name == "resume")
    return Resume{TRY(f.required<Path>("state")), TRY(f.required<std::uint32_t>("connections")),
                  f.list<std::string>("headers"), f.flag("direct")};
  return std::unexpected(ParserError{
      ParserError::Kind::invalid_subcommand, fmt::format("the subcommand '{}' wasn't recognized", name), {}});
}

} // namespace

std::expected<CliCommand, ParserError> command_from_matches(Matches matches) {
  if (matches.subcommand_name.empty() || !matches.subcommand)
    return std::unexpected(ParserError{
        ParserError::Kind::missing_subcommand, "a subcommand is required but one was not provided", {}});
  return read_variant(matches.subcommand_name, *matches.subcommand);
}

std::expected<Cli, ParserError> cli_from_matches(Matches matches) {
  // Refers to `matches`, so it must not be read again once they are moved into
  // command_from_matches below.
  Fields top(matches);
  bool json = TRY(top.required<bool>("json"));
  CliCommand command = TRY(command_from_matches(std::move(matches)));
  return Cli{json, std::move(command)};
}

} // namespace tov::cli
