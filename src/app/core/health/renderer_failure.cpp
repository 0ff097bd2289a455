/*
 * Gives each renderer failure its fixed name for log text, and an empty view for a value outside
 * the enumerators.
 */
#include "app/core/health/renderer_failure.hpp"

namespace tov::renderer {

std::string_view text_form(RendererFailure failure) {
  switch (failure) {
  case RendererFailure::no_adapter:
    return "NoAdapter";
  case RendererFailure::no_first_frame:
    return "NoFirstFrame";
  case RendererFailure::ended_early:
    return "EndedEarly";
  case RendererFailure::lost_twice:
    return "LostTwice";
  case RendererFailure::other:
    return "Other";
  }
  return {};
}

} // namespace tov::renderer
