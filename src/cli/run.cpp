#include "cli/run.hpp"

#include <array>

#include <fmt/format.h>

#include "cli/local_download.hpp"

namespace tov::cli {

std::string_view command_name(const CliCommand& command) {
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

Task<RunResult> run(Cli cli, download::EngineContextRef context) {
  bool json = cli.json;
  if (auto* get = std::get_if<Get>(&cli.command))
    co_return co_await run_get(std::move(*get), std::move(context), json);
  if (auto* resume = std::get_if<Resume>(&cli.command))
    co_return co_await run_resume(std::move(*resume), std::move(context), json);
  co_return std::unexpected(
      RunError(fmt::format("the `{}` command is not in this build yet", command_name(cli.command))));
}

} // namespace tov::cli
