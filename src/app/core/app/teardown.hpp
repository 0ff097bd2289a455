#pragma once
// The end of the application object with the outcome of its last save, for
// the modes that must tell the user whether the list was saved.

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "app/core/app/app.hpp"

namespace tov::app {

// app_teardown, answering whether the final save wrote the list: done, or
// why not ("no data folder" without a list path, the refusal of a list that
// could not be read at start, the write's error).
std::expected<void, std::string> app_teardown_saving(std::unique_ptr<App> app,
                                                     std::chrono::milliseconds saver_wait = k_saver_wait);

} // namespace tov::app
