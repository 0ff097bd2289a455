/*
 * Decides whether a path is held and finds a free name by trying numbered ones. Targets in the
 * list, running downloads' claims and the disk are asked. The answer holds only for the moment,
 * since nothing is reserved here.
 */
#include "app/core/actions/free_target.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/core/app/app.hpp"
#include "base/text_case.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/reserved_paths.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// Letter case aside, as the start's own renaming compares the list's targets.
bool same_target(const fs::path& a, const fs::path& b) {
  // Purely textual: "/d/x/../A.zip" equals "/d/a.zip", but links on disk aren't followed.
  return text::lower(a.lexically_normal().string()) == text::lower(b.lexically_normal().string());
}

// An empty `except` leaves no item out, as no id equals it.
bool listed(const App& app, const fs::path& target, std::optional<std::uint64_t> except) {
  return std::ranges::any_of(app.items, [&](const model::Item& item) {
    return item.id != except && same_target(item.dest, target);
  });
}

const naming::ReservedPaths& claims(const App& app) {
  static const naming::ReservedPaths none; // no engine: no download runs
  return app.engine ? app.engine->reserved_paths() : none;
}

bool is_own(const fs::path& target, const std::optional<fs::path>& own) {
  return own && target.lexically_normal() == own->lexically_normal();
}

} // namespace

bool target_is_free(const App& app, const fs::path& target, const std::optional<fs::path>& own) {
  if (is_own(target, own))
    return true;
  return !listed(app, target, std::nullopt) && !naming::path_is_taken(target, claims(app));
}

fs::path free_target(const App& app, const fs::path& folder, std::string_view name,
                     const std::optional<fs::path>& own) {
  const auto fitted = [&](const std::string& wanted) {
    return folder / naming::fit_name_to_folder(folder, wanted).value_or(wanted);
  };
  const fs::path first = fitted(std::string(name));
  const auto [stem, extension] = naming::split_extension(name);
  fs::path candidate = first;
  // With "a.zip" and "a (1).zip" held, n reaches 2 and "a (2).zip" is returned. Each try is fitted
  // to the folder again.
  for (std::uint32_t n = 1; !target_is_free(app, candidate, own); ++n) {
    if (n >= naming::k_free_name_tries)
      return first;
    candidate = fitted(fmt::format("{} ({}){}", stem, n, extension));
  }
  return candidate;
}

// The disk isn't asked, as a file there may be `id`'s own. The claim is looked up by path alone,
// so `id` should have stopped first, or its own claim could count.
bool target_held_by_other(const App& app, std::uint64_t id, const fs::path& target) {
  return listed(app, target, id) || claims(app).is_reserved(target);
}

} // namespace tov::app
