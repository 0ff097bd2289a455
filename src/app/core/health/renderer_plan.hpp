#pragma once
// Which renderer a start draws with, and why. This build draws with OpenGL
// alone (GLFW and OpenGL 3). The names of the Direct3D kinds are still read,
// as settings and overrides written for other builds hold them, but no plan
// holds a kind this build cannot draw with: every plan is [OpenGL]. What is
// left of the choice is its label (why OpenGL draws) and whether the start
// is watched for its first frame, which a failure on record, an override,
// the setting "opengl" or a start without a data folder turn off.
//
// Threads: any; everything here is pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/fields.hpp"

namespace tov::renderer {

enum class AttemptKind : std::uint8_t {
  direct3d_hardware,
  direct3d_software,
  direct3d_usable,
  direct3d_none_wanted, // test runs only
  opengl,
  unusable, // a name this program does not know; never in a plan
};

// "Direct3D 12", "Direct3D 12 (WARP)" or "OpenGL": the name in log lines.
std::string_view log_name(AttemptKind kind);

// A test switch: on only in off-screen runs (TOV_OFFSCREEN), when the
// variable is exactly "1".
bool test_hook(const char* name);

// What draws, for the log and the crash context: "OpenGL on {renderer}
// ({version})" with the driver's own strings; the log name alone when the
// driver gives neither.
std::string in_use_description(AttemptKind kind, std::string_view driver_renderer,
                               std::string_view driver_version);
// Whether this build can draw with it: OpenGL only.
bool drawable_here(AttemptKind kind);

enum class ChoiceSource : std::uint8_t { setting, default_here, testing_override, failed_before };

struct RendererPlan {
  std::vector<AttemptKind> attempts;
  bool watch = false; // the first attempt is watched for its first frame
  ChoiceSource source = ChoiceSource::default_here;
  friend bool operator==(const RendererPlan&, const RendererPlan&) = default;
};

// The testing override: the argument after the first "renderer" switch
// (any number of leading '/' or '-', any ASCII case); without one, or when
// the switch is the last argument, `env_value` (TOV_RENDERER). Blank counts
// as none, and a blank argument does not fall back to the variable.
std::optional<std::string> override_name(std::span<const std::string> args,
                                         std::optional<std::string_view> env_value);

// The kind a name stands for, trimmed and in any ASCII case. "-none" after a
// Direct3D name asks for no adapter at all, which only test runs may.
AttemptKind parse_name(std::string_view text, bool test_mode);

struct PlanInputs {
  std::optional<settings::RendererKind> setting;
  // The parsed override; unusable ones are left out by the caller.
  std::optional<AttemptKind> override_kind;
  bool failure_on_record = false;
  // Whether the data folder resolves: without it no failure can be
  // recorded, and a watched start that restarts would meet the same plan
  // again and again.
  bool records_kept = false;
};

RendererPlan plan(const PlanInputs& inputs);

// The label of the plan's source: "chosen in View → Draw with", "the
// default here", "the testing override (/renderer, TOV_RENDERER)", or
// "OpenGL failed here before: {detail}".
std::string source_text(ChoiceSource source, std::string_view detail = {});

} // namespace tov::renderer
