#include "app/dialogs/frame/content.hpp"

namespace tov::dialogs {

// The plain form: the body at the area's top-left corner under the title
// bar's room.
ContentFrame begin_content(const ContentInputs& in, winui::Rect area) {
  return {.x = area.left, .y = area.top + in.title_bar_height, .width = in.body_size.x};
}

void end_content(const ContentInputs&, const ContentFrame&) {}

} // namespace tov::dialogs
