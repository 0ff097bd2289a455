#include "app/dialogs/show/open_dialogs.hpp"

#include <array>

#include "app/dialogs/about/about.hpp"
#include "app/dialogs/add_url/add_url.hpp"

namespace tov::dialogs {

using Opener = bool (*)(app::App&, Openers&, const app::UiCommand&);

bool open_dialog(app::App& app, Openers& openers, const app::UiCommand& command) {
  static constexpr std::array<Opener, 2> openers_table{
      open_about,
      open_add_url,
  };
  for (Opener opener : openers_table)
    if (opener(app, openers, command))
      return true;
  return false;
}

} // namespace tov::dialogs
