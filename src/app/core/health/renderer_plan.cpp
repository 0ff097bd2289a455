/*
 * Turns what a start knows about renderers into an ordered list of attempts and the reason for it.
 * An override's text is found by `override_name` and given a kind by `parse_name`; `plan` then
 * weighs that kind against a recorded failure and the setting, and drops what `drawable_here`
 * refuses. The remaining functions put the outcome into words for people and logs.
 */
#include "app/core/health/renderer_plan.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "app/core/app/shared_ops.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"

namespace tov::renderer {
namespace {

// Expects a name already trimmed and in lower case, as `parse_name` passes it: the comparison is
// exact, so "WARP" would be unusable here.
AttemptKind parse_plain(std::string_view name) {
  static constexpr std::string_view k_hardware[] = {"d3d", "gpu", "dx12", "d3d12", "direct3d"};
  static constexpr std::string_view k_software[] = {"warp", "software"};
  static constexpr std::string_view k_opengl[] = {"gl", "opengl", "opengl3"};
  auto among = [&](std::span<const std::string_view> names) {
    return std::ranges::find(names, name) != names.end();
  };
  if (among(k_hardware))
    return AttemptKind::direct3d_hardware;
  if (among(k_software))
    return AttemptKind::direct3d_software;
  if (among(k_opengl))
    return AttemptKind::opengl;
  return AttemptKind::unusable;
}

} // namespace

std::string_view log_name(AttemptKind kind) {
  switch (kind) {
  case AttemptKind::direct3d_software:
    return "Direct3D 12 (WARP)";
  case AttemptKind::opengl:
    return "OpenGL";
  default:
    return "Direct3D 12";
  }
}

bool drawable_here(AttemptKind kind) {
  return kind == AttemptKind::opengl;
}

std::optional<std::string> override_name(std::span<const std::string> args,
                                         std::optional<std::string_view> env_value) {
  std::optional<std::string_view> chosen;
  for (std::size_t at = 0; at < args.size(); ++at) {
    std::string_view arg = args[at];
    // An argument made only of '/' and '-' has no other character to find; the min turns that npos
    // into the whole length, which leaves an empty name that matches nothing.
    arg.remove_prefix(std::min(arg.find_first_not_of("/-"), arg.size()));
    if (!text::ascii_iequals(arg, "renderer"))
      continue;
    if (at + 1 < args.size())
      chosen = args[at + 1];
    // The search ends at the first switch even when no argument follows it. With {"/renderer",
    // "gl", "-renderer", "warp"} the result is "gl".
    break;
  }
  if (!chosen)
    chosen = env_value;
  // The blank check comes after the fallback, so a blank argument has already displaced the
  // variable and ends as no override. The text is returned untrimmed; `parse_name` trims it.
  if (!chosen || text::trim(*chosen).empty())
    return std::nullopt;
  return std::string(*chosen);
}

AttemptKind parse_name(std::string_view text, bool test_mode) {
  const std::string name = text::ascii_lower(text::trim(text));
  constexpr std::string_view k_none = "-none";
  // " WARP-None " becomes "warp-none", and "warp" is looked up alone: a test run gets
  // direct3d_none_wanted, any other run unusable. "gl-none" and a bare "-none" are unusable in
  // both.
  if (name.size() >= k_none.size() && name.ends_with(k_none)) {
    const AttemptKind before = parse_plain(std::string_view(name).substr(0, name.size() - k_none.size()));
    const bool direct3d = before != AttemptKind::opengl && before != AttemptKind::unusable;
    return direct3d && test_mode ? AttemptKind::direct3d_none_wanted : AttemptKind::unusable;
  }
  return parse_plain(name);
}

RendererPlan plan(const PlanInputs& inputs) {
  // The order the choice would try where Direct3D exists; this build keeps
  // what it can draw with.
  RendererPlan chosen;
  // The order of the branches is the precedence: a usable override beats a failure on record, and
  // the failure beats every setting but OpenGL, which goes on to the setting's own branch.
  if (inputs.override_kind && *inputs.override_kind != AttemptKind::unusable) {
    chosen.attempts = *inputs.override_kind == AttemptKind::opengl
                          ? std::vector{AttemptKind::opengl, AttemptKind::direct3d_usable}
                          : std::vector{*inputs.override_kind, AttemptKind::opengl};
    chosen.source = ChoiceSource::testing_override;
  } else if (inputs.failure_on_record && inputs.setting != settings::RendererKind::opengl) {
    chosen.attempts = {AttemptKind::opengl, AttemptKind::direct3d_usable};
    chosen.source = ChoiceSource::failed_before;
  } else if (inputs.setting == settings::RendererKind::opengl) {
    chosen.attempts = {AttemptKind::opengl, AttemptKind::direct3d_usable};
    chosen.source = ChoiceSource::setting;
  } else {
    chosen.attempts = {AttemptKind::direct3d_hardware, AttemptKind::opengl, AttemptKind::direct3d_software};
    chosen.source = inputs.setting == settings::RendererKind::direct3d ? ChoiceSource::setting
                                                                       : ChoiceSource::default_here;
    // The one start that is watched: nothing on record says its renderer
    // failed here, and a failure can be recorded so that the restart after
    // one is not watched again.
    chosen.watch = inputs.records_kept;
  }
  // Each list above contains OpenGL, so the filter cannot leave the plan empty. An override of
  // direct3d_software, for example, gives {direct3d_software, opengl}, then {opengl}, and keeps
  // testing_override as its source.
  std::erase_if(chosen.attempts, [](AttemptKind kind) { return !drawable_here(kind); });
  return chosen;
}

bool test_hook(const char* name) {
  const char* value = std::getenv(name);
  return app::offscreen_on() && value && std::string_view(value) == "1";
}

std::string in_use_description(AttemptKind kind, std::string_view driver_renderer,
                               std::string_view driver_version) {
  if (driver_renderer.empty() && driver_version.empty())
    return std::string(log_name(kind));
  // One empty string is enough to reach this line; its place in the text then simply stays blank.
  return fmt::format("{} on {} ({})", log_name(kind), driver_renderer, driver_version);
}

std::string source_text(ChoiceSource source, std::string_view detail) {
  switch (source) {
  case ChoiceSource::setting:
    return "chosen in View \u2192 Draw with";
  case ChoiceSource::default_here:
    return "the default here";
  case ChoiceSource::testing_override:
    return "the testing override (/renderer, TOV_RENDERER)";
  case ChoiceSource::failed_before:
    break;
  }
  return fmt::format("{} failed here before: {}", log_name(AttemptKind::opengl), detail);
}

} // namespace tov::renderer
