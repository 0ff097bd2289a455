#include "app/store/update_leftovers.hpp"

#include <system_error>
#include <vector>

#include "tools/update_files.hpp"

namespace tov::store {
namespace fs = std::filesystem;

std::size_t remove_replaced_entries(const fs::path& program_folder) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(program_folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  std::size_t removed = 0;
  for (const fs::directory_entry& entry : entries) {
    const fs::path& path = entry.path();
    std::error_code kind_ec;
    const bool folder = entry.is_directory(kind_ec) && !entry.is_symlink(kind_ec);
    const bool replaced = path.extension() == ".old" &&
                          fs::exists(fs::symlink_status(fs::path(path).replace_extension(), kind_ec));
    if (replaced) {
      std::error_code remove_ec;
      const auto count = fs::remove_all(path, remove_ec);
      removed += count != static_cast<std::uintmax_t>(-1) && count > 0 ? 1 : 0;
    } else if (folder && path.filename() != "data") {
      removed += remove_replaced_entries(path);
    }
  }
  return removed;
}

void remove_update_leftovers(const std::optional<fs::path>& program,
                             const std::optional<fs::path>& data_dir) {
  std::error_code ec;
  if (program) {
    const fs::path folder = program->parent_path();
    (void)remove_replaced_entries(folder);
    // A whole program folder an update replaced waits beside its successor.
    if (fs::exists(folder, ec) && !folder.filename().empty())
      fs::remove_all(folder.parent_path() / (folder.filename().string() + ".old"), ec);
    if (auto bundle = tools::update::app_bundle_of(*program))
      fs::remove_all(bundle->parent_path() / "app.old", ec);
  }
  if (data_dir)
    fs::remove_all(*data_dir / "updates", ec);
}

} // namespace tov::store
