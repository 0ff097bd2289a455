#include "engine/download/target_naming.hpp"

#include "engine/download/naming.hpp"
#include "engine/download/reserved_paths.hpp"

namespace tov::download {

const Naming& target_naming() {
  static const Naming naming{
      .reserve_path = [](const std::filesystem::path& target) -> std::optional<TargetClaim> {
        auto claim = naming::reserve_path(target);
        if (!claim)
          return std::nullopt;
        auto held = std::make_shared<naming::PathClaim>(std::move(*claim));
        return TargetClaim([held]() mutable { held.reset(); });
      },
      .free_name = [](const std::filesystem::path& folder,
                      const std::string& name) { return naming::free_name(folder, name); },
      .fit_name_to_folder = [](const std::filesystem::path& folder,
                               const std::string& name) { return naming::fit_name_to_folder(folder, name); },
  };
  return naming;
}

} // namespace tov::download
