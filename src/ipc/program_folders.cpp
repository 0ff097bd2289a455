/*
 * Refuses a target by comparing normalised paths, component by component, with a folder list the
 * caller passes in. Links are resolved anew on each test and nothing is cached. A refusal is a
 * text; an empty optional means no objection.
 */
#include "ipc/program_folders.hpp"

#include <algorithm>

#include "ipc/datadir.hpp"

namespace tov::ipc {
namespace {

namespace fs = std::filesystem;

// Compares whole components, not characters: /a/tov holds /a/tov and /a/tov/x but not /a/tov2,
// where the mismatch comes before the folder's end.
bool inside(const fs::path& path, const fs::path& folder) {
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

} // namespace

std::vector<fs::path> program_folders(const std::optional<fs::path>& program) {
  std::vector<fs::path> folders;
  if (auto data = data_dir())
    folders.push_back(data->lexically_normal());
  // A bare file name has no parent, and an empty folder in the list would make inside() true for
  // every path.
  if (program && program->has_parent_path())
    folders.push_back(program->parent_path().lexically_normal());
  return folders;
}

fs::path resolved_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folder, ec);
  return ec ? folder : real.lexically_normal();
}

bool lies_in(const fs::path& path, const std::vector<fs::path>& folders) {
  std::error_code ec;
  fs::path lexical = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec)
    lexical = path;
  lexical = lexical.lexically_normal();
  for (const fs::path& dir : {lexical, resolved_folder(lexical)})
    for (const auto& folder : folders)
      if (inside(dir, folder) || inside(dir, resolved_folder(folder)))
        return true;
  return false;
}

std::optional<std::string> program_folder_refusal(const fs::path& target,
                                                  const std::vector<fs::path>& folders) {
  if (lies_in(target, folders))
    return std::string(k_program_folder_text);
  return std::nullopt;
}

} // namespace tov::ipc
