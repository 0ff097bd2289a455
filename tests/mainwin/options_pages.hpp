#pragma once
// The options window's pages as a user turns them: each Ctrl+Tab shows the
// next page of the window's order, wrapping round.

#include <cstddef>
#include <functional>
#include <string>

#include "app/options/pages.hpp"

namespace tov::test {

// Presses Ctrl+Tab through `press` (which runs the window's frames after
// the key) until `shown` is `page`; whether it got there within one round.
inline bool turn_options_to(options::PageId page, const std::function<options::PageId()>& shown,
                            const std::function<void(const std::string&)>& press) {
  for (std::size_t i = 0; i < options::k_page_order.size(); ++i) {
    if (shown() == page)
      return true;
    press("ctrl+Tab");
  }
  return shown() == page;
}

} // namespace tov::test
