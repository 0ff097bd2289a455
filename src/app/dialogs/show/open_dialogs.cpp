/*
 * Offers one command to a fixed table of openers, in table order, until one of them claims it. The
 * openers share one signature, so the table holds plain function pointers and is built at compile
 * time. Each opener decides for itself whether the command's type is its own, and the caller
 * learns only whether one did.
 */
#include "app/dialogs/show/open_dialogs.hpp"

#include <array>

#include "app/dialogs/about/about.hpp"
#include "app/dialogs/add_trackers/add_trackers.hpp"
#include "app/dialogs/add_url/add_url.hpp"
#include "app/dialogs/batch/batch.hpp"
#include "app/dialogs/category/category_editor.hpp"
#include "app/dialogs/checksum/checksum.hpp"
#include "app/dialogs/info/shortcuts.hpp"
#include "app/dialogs/info/tell_friend.hpp"
#include "app/dialogs/open_with/open_with.hpp"
#include "app/dialogs/properties/properties.hpp"
#include "app/dialogs/rss/rss.hpp"
#include "app/dialogs/scheduler/scheduler.hpp"
#include "app/dialogs/speed_settings/speed_settings.hpp"
#include "app/dialogs/torrent_files/torrent_files.hpp"
#include "app/dialogs/torrent_settings/torrent_settings.hpp"
#include "app/dialogs/update/update_window.hpp"
#include "app/dialogs/video/video.hpp"

namespace tov::dialogs {

using Opener = bool (*)(app::App&, Openers&, const app::UiCommand&);

bool open_dialog(app::App& app, Openers& openers, const app::UiCommand& command) {
  static constexpr std::array openers_table{
      Opener{open_about},
      Opener{open_updates},
      Opener{open_add_url},
      Opener{open_batch},
      Opener{open_properties_window},
      Opener{open_checksum_window},
      Opener{open_category_editor},
      Opener{open_speed_settings},
      Opener{open_shortcuts},
      Opener{open_tell_friend},
      Opener{open_scheduler},
      Opener{open_torrent_settings},
      Opener{open_add_trackers},
      Opener{open_torrent_files},
      Opener{video::open_video_window},
      Opener{open_rss},
      Opener{open_open_with},
  };
  // The first true ends the walk, so the openers after it are not asked. True means the command
  // was claimed, not that a window appeared: open_torrent_files also returns true when no download
  // is given.
  for (Opener opener : openers_table)
    if (opener(app, openers, command))
      return true;
  return false;
}

} // namespace tov::dialogs
