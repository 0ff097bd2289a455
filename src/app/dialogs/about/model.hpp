#pragma once
// The About window's rules, without a window: the flow of its links and the
// growth a sponsor link asks for.
//
// Threads: pure; any thread.

#include <span>
#include <vector>

namespace tov::dialogs::info {

// About: the links' places, from their widths, in a flow that starts at
// (80, top): 18 points between links, a link that starts right of 80 and
// would end after 404 begins a new line 16 points lower.
struct LinkPlace {
  float x = 0;
  float y = 0;
  friend bool operator==(const LinkPlace&, const LinkPlace&) = default;
};
std::vector<LinkPlace> flow_links(std::span<const float> widths, float top);
// The window's growth for a sponsor link at `sponsor_y`: what passes y 182,
// rounded up, never below 0.
float about_extra_height(float sponsor_y);

} // namespace tov::dialogs::info
