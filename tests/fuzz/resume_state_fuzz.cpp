// Resume state files. A state that reads must write (the exact bytes a save
// would put in the file) and read back equal, and writing that again gives
// the same bytes. Its segments either make a download's plan or are refused.

#include <string>

#include "engine/download/planner.hpp"
#include "engine/download/state.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tov::state;
  auto state = read_resume_state_text(tov::fuzz::text_of(data, size));
  if (!state) {
    FUZZ_CHECK(!state.error().message().empty());
    return 0;
  }
  FUZZ_CHECK(!state->url.password() && !state->final_url.password());
  auto text = resume_state_text(*state);
  FUZZ_CHECK(text.has_value());
  auto again = read_resume_state_text(*text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *state);
  FUZZ_CHECK(resume_state_text(*again) == text);

  // Segments a resume can plan from come back from the plan unchanged.
  if (auto plan = tov::planner::from_segments(state->segments, state->size, 1))
    FUZZ_CHECK(tov::planner::to_segments(*plan) == state->segments);
  return 0;
}
