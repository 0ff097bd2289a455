#pragma once
// The gallery window's state as the application keeps it, and the download
// the finished window adds. The window's own rules (finding gallery-dl, the
// address check, the status line, the install) are in
// dialogs/gallery/model.hpp.
//
// Threads: the UI thread owns the state. The address check runs on a
// thread of its own and the install on the application's runtime; each
// meets the window only through its result slot.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/core/app/result_slot.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/download/engine_settings.hpp"
#include "tools/helpers.hpp"
#include "tools/tools_folder.hpp"

namespace tov::gallerydlg {

// The check's answer: whether gallery-dl can read the address, or the run
// error's text.
using CheckOutcome = std::variant<bool, std::string>;

struct GalleryDialog {
  std::string address;
  bool focus_given = false; // the address field had the keyboard once
  std::string folder;
  std::string limit_text;
  std::optional<std::pair<std::string, bool>> checked; // the address asked about and the answer
  // The address whose check failed: not asked again until it changes.
  std::optional<std::string> failed_address;
  std::optional<std::string> error;
  bool looked_up = false; // gallery-dl looked for
  std::optional<std::filesystem::path> tools;
  std::optional<tools::Installed> installed;
  std::shared_ptr<tools::InstallSlot> install_slot; // tools::install_gallery_dl_task answers here
  std::optional<app::ResultSlot<CheckOutcome>> probe_slot;
  std::string probed_address; // the address of the running check
  bool start_now = false;
};

GalleryDialog new_gallery_dialog(std::string_view address, const std::filesystem::path& folder);

// The limit the field asks for; none for empty, 0 or a number too large.
std::optional<std::uint64_t> file_limit(std::string_view text);

// The download a finished window adds; none when the address doesn't read.
struct GalleryDownload {
  url::Url address;
  std::filesystem::path folder;
  std::optional<std::uint64_t> limit;
  bool start_now = true;
};
std::optional<GalleryDownload> finished_gallery(const GalleryDialog& dialog,
                                                const std::filesystem::path& folder);

} // namespace tov::gallerydlg
