// The renderer plan of a start in a build that draws with OpenGL alone: what
// the setting, the testing override and a failure on record decide is why
// OpenGL draws and whether the start is watched for its first frame.
#include <gtest/gtest.h>

#include "app/core/health/renderer_plan.hpp"

namespace tov::renderer {
namespace {

using settings::RendererKind;

// The rows show the order of precedence. A usable override decides first, an OpenGL setting stands
// even against a failure on record, and the failure outranks a Direct3D setting. With Direct3D
// chosen and a failure recorded, the source is failed_before and the watch is off; drop the
// failure and the same setting gives setting with the watch on.
TEST(RendererPlan, EveryPlanIsOpenGlAndOnlyAnUnforcedStartWithRecordsIsWatched) {
  struct Case {
    const char* name;
    // The braces fill the fields by position, and the two flags at the end are both bool, so a row
    // with them swapped still compiles and quietly describes another start.
    PlanInputs inputs; // setting, override, failure on record, records kept
    ChoiceSource source;
    bool watch;
  };
  // Direct3D is reported as the user's setting although OpenGL draws, whereas Vulkan and Metal are
  // treated as if no setting had been made. A new RendererKind needs a row that says which of the
  // two it follows.
  const Case cases[] = {
      {"nothing chosen", {std::nullopt, std::nullopt, false, true}, ChoiceSource::default_here, true},
      {"no data folder", {std::nullopt, std::nullopt, false, false}, ChoiceSource::default_here, false},
      {"Direct3D chosen", {RendererKind::direct3d, std::nullopt, false, true}, ChoiceSource::setting, true},
      {"Vulkan counts as nothing chosen",
       {RendererKind::vulkan, std::nullopt, false, true},
       ChoiceSource::default_here,
       true},
      {"Metal counts as nothing chosen",
       {RendererKind::metal, std::nullopt, false, true},
       ChoiceSource::default_here,
       true},
      {"OpenGL chosen", {RendererKind::opengl, std::nullopt, false, true}, ChoiceSource::setting, false},
      {"a failure on record", {std::nullopt, std::nullopt, true, true}, ChoiceSource::failed_before, false},
      {"a failure with Direct3D chosen",
       {RendererKind::direct3d, std::nullopt, true, true},
       ChoiceSource::failed_before,
       false},
      {"OpenGL chosen outranks a failure",
       {RendererKind::opengl, std::nullopt, true, true},
       ChoiceSource::setting,
       false},
      {"the override opengl",
       {std::nullopt, AttemptKind::opengl, false, true},
       ChoiceSource::testing_override,
       false},
      {"the override warp",
       {std::nullopt, AttemptKind::direct3d_software, false, true},
       ChoiceSource::testing_override,
       false},
      {"the override outranks a failure",
       {std::nullopt, AttemptKind::direct3d_hardware, true, true},
       ChoiceSource::testing_override,
       false},
      {"an unusable override is none",
       {std::nullopt, AttemptKind::unusable, false, true},
       ChoiceSource::default_here,
       true},
  };
  for (const Case& c : cases) {
    // The checks below carry no message of their own, so this trace is what names the failing row.
    SCOPED_TRACE(c.name);
    const RendererPlan made = plan(c.inputs);
    // Comparing with a vector of one element checks the length too: a second attempt after OpenGL
    // would fail here, as would an empty list.
    EXPECT_EQ(made.attempts, std::vector{AttemptKind::opengl});
    EXPECT_EQ(made.source, c.source);
    EXPECT_EQ(made.watch, c.watch);
  }
}

// Blanks around the name are dropped and case is ignored, so "  GL \t" reads as "gl". The "-none"
// ending counts just in test mode and after a Direct3D name: "warp-none" is accepted there,
// "gl-none" and a bare "-none" are not.
TEST(RendererPlan, NamesAreReadTrimmedInAnyCase) {
  struct Case {
    const char* text;
    bool test_mode;
    AttemptKind kind;
  };
  const Case cases[] = {
      {"opengl", false, AttemptKind::opengl},
      {"  GL \t", false, AttemptKind::opengl},
      {"OpenGL3", false, AttemptKind::opengl},
      {"d3d12", false, AttemptKind::direct3d_hardware},
      {"DX12", false, AttemptKind::direct3d_hardware},
      {"gpu", false, AttemptKind::direct3d_hardware},
      {"Warp", false, AttemptKind::direct3d_software},
      {"software", false, AttemptKind::direct3d_software},
      {"d3d12-none", true, AttemptKind::direct3d_none_wanted},
      {"warp-none", true, AttemptKind::direct3d_none_wanted},
      {"d3d12-none", false, AttemptKind::unusable},
      {"gl-none", true, AttemptKind::unusable},
      {"-none", true, AttemptKind::unusable},
      {"vulkan", false, AttemptKind::unusable},
      {"metal", false, AttemptKind::unusable},
      {"lavapipe", false, AttemptKind::unusable},
      {"", false, AttemptKind::unusable},
  };
  // The quotes in the message make blanks, tabs and an empty name visible when a row fails.
  for (const Case& c : cases)
    EXPECT_EQ(parse_name(c.text, c.test_mode), c.kind) << '"' << c.text << '"';
  // Reading a name and being able to draw with it are separate questions. "d3d12" parses to a
  // proper kind, yet that kind cannot be drawn here; this is why the plan above can name the
  // override as its source and still attempt OpenGL.
  EXPECT_FALSE(drawable_here(AttemptKind::direct3d_hardware));
  EXPECT_TRUE(drawable_here(AttemptKind::opengl));
}

// The argument after the first matching switch wins over the variable. The variable is consulted
// when there is no switch or when the switch is the last argument. A blank argument still counts
// as given, so it ends the search with no override.
TEST(RendererPlan, TheOverrideComesFromTheSwitchElseTheVariable) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* name;
    Args args;
    // An unset variable is nullopt and one set to blanks is " "; they are different inputs with
    // the same result.
    std::optional<std::string_view> env;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"the switch", {"/renderer", "warp"}, std::nullopt, "warp"},
      {"capitals and two dashes", {"--RENDERER", "gl"}, "d3d", "gl"},
      {"among other switches",
       {"/show", "about", "-Renderer", "d3d12", "/renderer", "gl"},
       std::nullopt,
       "d3d12"},
      {"the switch last falls back", {"/show", "about", "/renderer"}, "warp", "warp"},
      {"no switch", {"/show", "about"}, "gl", "gl"},
      {"a blank argument does not fall back", {"/renderer", "  "}, "gl", std::nullopt},
      {"a blank variable", {}, " ", std::nullopt},
      {"nothing", {}, std::nullopt, std::nullopt},
      {"not the switch", {"/rendererx", "gl"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(override_name(c.args, c.env), c.expected) << c.name;
}

TEST(RendererPlan, EachSourceHasItsLabel) {
  EXPECT_EQ(source_text(ChoiceSource::setting), "chosen in View \u2192 Draw with");
  EXPECT_EQ(source_text(ChoiceSource::default_here), "the default here");
  EXPECT_EQ(source_text(ChoiceSource::testing_override), "the testing override (/renderer, TOV_RENDERER)");
  // The second argument is the recorded reason and goes after the colon. Left out, it adds
  // nothing, so the label ends in the colon and a space.
  EXPECT_EQ(source_text(ChoiceSource::failed_before, "no first frame"),
            "OpenGL failed here before: no first frame");
  EXPECT_EQ(source_text(ChoiceSource::failed_before), "OpenGL failed here before: ");
}

} // namespace
} // namespace tov::renderer
