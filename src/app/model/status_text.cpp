#include "app/model/status_text.hpp"

#include <array>

namespace tov::model {

std::string_view text_form(DownloadStatus status) {
  static constexpr std::array<std::string_view, 5> k_names{"Queued", "Downloading", "Stopped", "Complete",
                                                           "Error"};
  auto index = static_cast<std::uint8_t>(status);
  return index < k_names.size() ? k_names[index] : std::string_view{};
}

} // namespace tov::model
