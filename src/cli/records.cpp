/*
 * Turns lists of files, formats and subtitles into JSON records, one for each entry and in list
 * order, and splits the text of a language list. Paths are the one part that can fail, and they
 * give an error instead of a record.
 */
#include "cli/records.hpp"

#include <utility>

#include "base/json_writer.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"

namespace tov::cli {

std::vector<JsonObject> torrent_files_json(const std::vector<TorrentFileEntry>& files) {
  std::vector<JsonObject> out;
  // The index is the place in the full list: for a file, a padding file and another file, the
  // records carry 0 and 2.
  for (std::size_t index = 0; index < files.size(); ++index)
    if (!files[index].padding)
      out.push_back({{"index", index}, {"path", files[index].path}, {"size", files[index].length}});
  return out;
}

std::vector<JsonObject> format_choices_json(const std::vector<FormatChoice>& choices) {
  std::vector<JsonObject> out;
  for (const FormatChoice& choice : choices) {
    // An unknown size becomes null, so the key is there in every record.
    JsonObject size = choice.size ? JsonObject(*choice.size) : JsonObject(nullptr);
    out.push_back({{"format", choice.selector}, {"label", choice.label}, {"size", size}});
  }
  return out;
}

std::vector<JsonObject> subtitle_tracks_json(const std::vector<SubtitleTrack>& tracks) {
  std::vector<JsonObject> out;
  for (const SubtitleTrack& track : tracks)
    out.push_back({{"automatic", track.automatic}, {"code", track.code}, {"name", track.name}});
  return out;
}

std::vector<SubtitleProblem> with_problem_reasons(std::vector<SubtitleProblem> problems) {
  for (SubtitleProblem& problem : problems)
    if (!problem.reason)
      problem.reason = std::string(k_refused_reason);
  return problems;
}

std::vector<JsonObject> subtitle_problems_json(const std::vector<SubtitleProblem>& problems) {
  std::vector<JsonObject> out;
  for (const SubtitleProblem& problem : problems) {
    // Null only for a problem that has not been through with_problem_reasons().
    JsonObject reason = problem.reason ? JsonObject(*problem.reason) : JsonObject(nullptr);
    out.push_back(
        {{"beside", problem.beside}, {"code", problem.code}, {"name", problem.name}, {"reason", reason}});
  }
  return out;
}

std::expected<JsonObject, std::string> path_json(const std::filesystem::path& path) {
  // Checked here because the output would replace faulty bytes and so name a different path.
  if (!json::is_valid_utf8(path.native()))
    return std::unexpected(std::string(json::k_invalid_path));
  return JsonObject(path.native());
}

std::expected<JsonObject, std::string> paths_json(const std::vector<std::filesystem::path>& paths) {
  std::vector<JsonObject> out;
  for (const auto& path : paths) {
    auto one = path_json(path);
    if (!one)
      return std::unexpected(std::move(one.error()));
    out.push_back(std::move(*one));
  }
  // No paths give an empty array, not null.
  return JsonObject(std::move(out));
}

// From " en,NONE,,All" the calls give "en", then "all", then none.
std::optional<std::string> next_subtitle_language(std::string_view& rest) {
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view piece = text::trim(rest.substr(0, comma));
    // `rest` moves on before the piece is judged, so a skipped piece cannot hold up the loop.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (piece.empty() || text::ascii_iequals(piece, "none"))
      continue;
    if (text::ascii_iequals(piece, "all"))
      return std::string("all");
    return std::string(piece);
  }
  return std::nullopt;
}

// The view is a copy, so the caller's is not consumed. Order and repeated languages are kept.
std::vector<std::string> split_subs(std::string_view text) {
  std::vector<std::string> out;
  while (auto language = next_subtitle_language(text))
    out.push_back(std::move(*language));
  return out;
}

} // namespace tov::cli
