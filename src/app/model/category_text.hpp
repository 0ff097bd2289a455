#pragma once
// How a category reads in log lines.

#include <string>

#include "app/model/category.hpp"

namespace tov::model {

// "General" ... "Torrents", or "Custom(7)" with the custom category's id.
std::string text_form(const Category& category);

} // namespace tov::model
