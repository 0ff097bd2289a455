/*
 * Sends one parsed command to the code that carries it out and passes the result back. The run
 * first refuses an output path that falls in the program's own folders, then tests the command's
 * alternatives in turn: downloads, lookups and helper installs are awaited as tasks, while
 * commands for the running program go through a plain visit that gives an optional result. The
 * JSON flag goes along with each of them. A command that no branch takes ends in an error with its
 * typed name, read from a table that is indexed by the variant.
 */
#include "cli/run.hpp"

#include <array>

#include <fmt/format.h>

#include "cli/channel_commands.hpp"
#include "cli/install_commands.hpp"
#include "cli/local_download.hpp"
#include "cli/torrent_commands.hpp"
#include "cli/video_commands.hpp"
#include "ipc/program_folders.hpp"
#include "tools/release_sources.hpp"

namespace tov::cli {

std::string_view command_name(const CliCommand& command) {
  // The position in this table is the variant's index, so the names must stand in the order of
  // CliCommand's alternatives. The size comes from the variant: one name too many does not
  // compile, but one too few leaves an empty name at the end, and two swapped names go unnoticed.
  static constexpr std::array<std::string_view, std::variant_size_v<CliCommand>> k_names{"get",
                                                                                         "status",
                                                                                         "install-ytdlp",
                                                                                         "install-ffmpeg",
                                                                                         "install-gallery-dl",
                                                                                         "gallery-get",
                                                                                         "video-info",
                                                                                         "video-get",
                                                                                         "playlist-info",
                                                                                         "playlist-get",
                                                                                         "torrent-create",
                                                                                         "torrent-info",
                                                                                         "torrent-get",
                                                                                         "pause",
                                                                                         "start",
                                                                                         "remove",
                                                                                         "delete",
                                                                                         "pair",
                                                                                         "api",
                                                                                         "resume"};
  return k_names[command.index()];
}

namespace {

// The commands to the running program; none for every other command.
std::optional<RunResult> run_channel_command(const CliCommand& command, bool json) {
  // An empty result means that the command is not one of these; a command that was sent and failed
  // gives a filled optional that holds the error. The lambda's return type is written out because
  // its branches return different types.
  return std::visit(
      [json](const auto& c) -> std::optional<RunResult> {
        using C = std::decay_t<decltype(c)>;
        // The branches that do not match are dropped at compile time, so `ids` and `state` have to
        // exist only in the types whose branch reads them.
        if constexpr (std::is_same_v<C, Status>)
          return send_status(json);
        else if constexpr (std::is_same_v<C, Pause>)
          return send_action("pause", c.ids, json);
        else if constexpr (std::is_same_v<C, Start>)
          return send_action("start", c.ids, json);
        else if constexpr (std::is_same_v<C, Remove>)
          return send_action("remove", c.ids, json);
        else if constexpr (std::is_same_v<C, Delete>)
          return send_action("delete", c.ids, json);
        else if constexpr (std::is_same_v<C, Pair>)
          return pair(json);
        else if constexpr (std::is_same_v<C, Api>)
          return send_api(c.state, json);
        else
          return std::nullopt;
      },
      command);
}

// The folder or file a command writes into; none for the commands that
// write nothing of their own.
std::optional<std::filesystem::path> written_path(const CliCommand& command) {
  return std::visit(
      [](const auto& c) -> std::optional<std::filesystem::path> {
        using C = std::decay_t<decltype(c)>;
        // A new command with an output path has to join this list, or `run` will not hold that
        // path against the program's folders.
        if constexpr (std::is_same_v<C, Get> || std::is_same_v<C, TorrentGet> ||
                      std::is_same_v<C, TorrentCreate> || std::is_same_v<C, VideoGet> ||
                      std::is_same_v<C, PlaylistGet> || std::is_same_v<C, GalleryGet>)
          return c.output;
        else
          return std::nullopt;
      },
      command);
}

} // namespace

Task<RunResult> run(Cli cli, download::EngineContextRef context) {
  // Read before the branches below start to move parts of `cli` away.
  bool json = cli.json;
  // The console's own downloads keep out of the program's folders, as those
  // the running program makes do: its list, sign-ins and token live there.
  if (auto written = written_path(cli.command))
    if (auto refused = ipc::program_folder_refusal(*written, ipc::program_folders(tools::updated_program())))
      co_return std::unexpected(RunError(std::move(*refused)));
  // Moving the command and the context does not disturb the later tests: a branch that moves them
  // also returns.
  if (auto* get = std::get_if<Get>(&cli.command))
    co_return co_await run_get(std::move(*get), std::move(context), json);
  if (auto* resume = std::get_if<Resume>(&cli.command))
    co_return co_await run_resume(std::move(*resume), std::move(context), json);
  if (auto* create = std::get_if<TorrentCreate>(&cli.command))
    co_return co_await run_torrent_create(std::move(*create), json);
  if (auto* info = std::get_if<TorrentInfo>(&cli.command))
    co_return co_await run_torrent_info(std::move(*info), json);
  if (auto* get = std::get_if<TorrentGet>(&cli.command))
    co_return co_await run_torrent_get(std::move(*get), json);
  if (auto* info = std::get_if<VideoInfo>(&cli.command))
    co_return co_await run_video_info(std::move(*info), json);
  if (auto* get = std::get_if<VideoGet>(&cli.command))
    co_return co_await run_video_get(std::move(*get), json);
  if (auto* info = std::get_if<PlaylistInfo>(&cli.command))
    co_return co_await run_playlist_info(std::move(*info), json);
  if (auto* get = std::get_if<PlaylistGet>(&cli.command))
    co_return co_await run_playlist_get(std::move(*get), json);
  if (auto* get = std::get_if<GalleryGet>(&cli.command))
    co_return co_await run_gallery_get(std::move(*get), json);
  // For the installs the type alone picks the helper; nothing is read from the command itself.
  if (std::holds_alternative<InstallYtdlp>(cli.command))
    co_return co_await run_install(tools::Helper::ytdlp, std::move(context), json);
  if (std::holds_alternative<InstallFfmpeg>(cli.command))
    co_return co_await run_install(tools::Helper::ffmpeg, std::move(context), json);
  if (std::holds_alternative<InstallGalleryDl>(cli.command))
    co_return co_await run_install(tools::Helper::gallery_dl, std::move(context), json);
  // A plain call, not awaited: this coroutine does not give way while the command is sent.
  if (auto channel = run_channel_command(cli.command, json))
    co_return std::move(*channel);
  // An alternative added to CliCommand without a branch above still compiles and ends up here at
  // run time.
  co_return std::unexpected(
      RunError(fmt::format("the `{}` command is not in this build yet", command_name(cli.command))));
}

} // namespace tov::cli
