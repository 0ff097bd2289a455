/*
 * Looks the state's name up in its JSON enum table.
 */
#include "app/model/status_form.hpp"

namespace tov::model {

std::string_view text_form(DownloadStatus status) { return json::enum_name(status); }

} // namespace tov::model
