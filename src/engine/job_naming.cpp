#include "engine/job_naming.hpp"

#include "engine/naming.hpp"
#include "engine/reserved_paths.hpp"

namespace tov::download {

Naming job_naming() {
  return Naming{
      .reserve_path = [](const std::filesystem::path& target) -> std::optional<TargetClaim> {
        auto claim = naming::reserve_path(target);
        if (!claim)
          return std::nullopt;
        return TargetClaim([held = std::move(*claim)]() mutable { naming::release_path(std::move(held)); });
      },
      .free_name = [](const std::filesystem::path& folder,
                      const std::string& name) { return naming::free_name(folder, name); },
      .fit_name_to_folder = [](const std::filesystem::path& folder,
                               const std::string& name) { return naming::fit_name_to_folder(folder, name); },
  };
}

} // namespace tov::download
