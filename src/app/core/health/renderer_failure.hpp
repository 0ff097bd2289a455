#pragma once
// Why a renderer failed at an earlier start; the start-up keeps the last one
// and tries another renderer.

#include <cstdint>
#include <string_view>

namespace tov::renderer {

enum class RendererFailure : std::uint8_t { no_adapter, no_first_frame, ended_early, lost_twice, other };

// "NoAdapter", "NoFirstFrame", "EndedEarly", "LostTwice" or "Other": the form
// in the start-up's line "{renderer} failed here before ({kind}: {detail})".
std::string_view text_form(RendererFailure failure);

} // namespace tov::renderer
