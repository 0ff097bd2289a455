#include "app/dialogs/show/open_dialogs.hpp"

#include <array>

#include "app/dialogs/about/about.hpp"
#include "app/dialogs/checksum/checksum.hpp"
#include "app/dialogs/properties/properties.hpp"

namespace tov::dialogs {

using Opener = bool (*)(app::App&, Openers&, const app::UiCommand&);

bool open_dialog(app::App& app, Openers& openers, const app::UiCommand& command) {
  static constexpr std::array<Opener, 3> openers_table{
      open_about,
      open_properties_window,
      open_checksum_window,
  };
  for (Opener opener : openers_table)
    if (opener(app, openers, command))
      return true;
  return false;
}

} // namespace tov::dialogs
