/*
 * Picks a path in a folder whose stem clashes with no entry there, so that companion files can
 * share it. free_stem_name takes one lower-case listing of the folder, then tries numbered stems
 * against it and against the reserved paths until one passes both.
 */
#include "engine/download/free_stem.hpp"

#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "base/url_unicode.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/reserved_paths.hpp"

namespace tov::naming {

namespace {

std::vector<std::string> lower_names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec)
    return names;
  for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(ec)) {
    if (ec)
      break;
    // File names may hold bytes that are not valid UTF-8, so they are repaired before lowering.
    names.push_back(text::lower(url::detail::to_valid_utf8(entries->path().filename().native())));
  }
  return names;
}

// With the stem "Clip", the entries "clip" and "clip.en.srt" take it, while "clipper.mp4" and
// "clip (1).mp4" do not.
bool stem_is_free(const std::vector<std::string>& names, const std::string& stem) {
  std::string lowered = text::lower(stem);
  for (const std::string& name : names)
    if (name == lowered ||
        (name.size() > lowered.size() && name.starts_with(lowered) && name[lowered.size()] == '.'))
      return false;
  return true;
}

} // namespace

std::filesystem::path free_stem_name(const std::filesystem::path& folder, std::string_view name,
                                     const ReservedPaths& reserved) {
  std::string fitted = fit_name_to_folder(folder, name).value_or(std::string(name));
  auto [stem, extension] = split_extension(fitted);
  std::vector<std::string> names = lower_names_in(folder);
  // n = 0 tries the plain name: with "Clip.en.srt" present, "Clip.mp4" becomes "Clip (1).mp4".
  for (std::uint64_t n = 0;; ++n) {
    std::string candidate = n == 0 ? std::string(stem) : fmt::format("{} ({})", stem, n);
    std::filesystem::path path = folder / (candidate + std::string(extension));
    if (stem_is_free(names, candidate) && !reserved.is_reserved(path))
      return path;
  }
}

} // namespace tov::naming
