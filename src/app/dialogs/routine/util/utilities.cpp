#include "app/dialogs/routine/util/utilities.hpp"

#include <system_error>


#include "app/core/desktop/launch.hpp"
#include "app/model/amount_text.hpp"
#include "base/log.hpp"
#include "platform/file_manager.hpp"

namespace tov::dialogs {

std::string first_space_doubled(std::string text) {
  if (const auto space = text.find(' '); space != std::string::npos)
    text.insert(space, 1, ' ');
  return text;
}

std::string size_text(std::uint64_t bytes, const model::UiLanguage& language) {
  return first_space_doubled(model::format_size(bytes, language));
}

RevealStep reveal_step(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error))
    return RevealStep::select;
  const std::filesystem::path parent = path.parent_path();
  if (path.has_parent_path() && parent != path && std::filesystem::is_directory(parent, error))
    return RevealStep::open_parent;
  return RevealStep::nothing;
}

void reveal_in_explorer(const std::filesystem::path& path, std::function<void(std::string error)> failed) {
  switch (reveal_step(path)) {
  case RevealStep::select:
    // The bus call may wait for a file manager to start: on a thread of its
    // own, as every opener runs.
    (void)launch::run_on_own_thread("launch", [path, failed = std::move(failed)] {
      if (auto shown = platform::show_in_file_manager(path); !shown) {
        log::logger("tolvane::launch")
            ->info("reveal: no file manager shows it ({}); opening its folder", shown.error());
        launch::open_path_detached(path.parent_path().string(), failed);
      }
    });
    return;
  case RevealStep::open_parent:
    launch::open_path_detached(path.parent_path().string(), std::move(failed));
    return;
  case RevealStep::nothing:
    return;
  }
}

} // namespace tov::dialogs
