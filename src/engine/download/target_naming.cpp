#include "engine/download/target_naming.hpp"

#include "engine/download/naming.hpp"
#include "engine/download/reserved_paths.hpp"

namespace tov::download {

Naming target_naming(EngineContextRef context) {
  return Naming{
      .reserve_path = [context](const std::filesystem::path& target) -> std::optional<TargetClaim> {
        auto claim = context->reserved_paths().reserve(target);
        if (!claim)
          return std::nullopt;
        auto held = std::make_shared<naming::PathClaim>(std::move(*claim));
        return TargetClaim([held]() mutable { held.reset(); });
      },
      .free_name = [context](const std::filesystem::path& folder,
                             const std::string& name) -> std::optional<std::filesystem::path> {
        return naming::free_name(folder, name, context->reserved_paths());
      },
      .fit_name_to_folder = [](const std::filesystem::path& folder,
                               const std::string& name) { return naming::fit_name_to_folder(folder, name); },
  };
}

} // namespace tov::download
