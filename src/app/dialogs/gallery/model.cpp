/*
 * Moves a GalleryDialog from one frame to the next without drawing it. find_gallery_dl fills in
 * the program, check_due and start_check then hand the typed address to a thread, and take_answers
 * files the reply under checked or failed_address. status and ready keep nothing of their own:
 * they read those fields, so an answer has to be taken before they can reflect it.
 */
#include "app/dialogs/gallery/model.hpp"

#include <algorithm>

#include "app/core/video/tool_errors.hpp"
#include "base/thread.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "tools/gallery.hpp"

namespace tov::dialogs::gallery {
namespace {

// Addresses are compared in this form, so a space typed after a checked one neither makes its
// answer stale nor starts another check.
std::string trimmed_text(std::string_view text) {
  return std::string(text::trim(text));
}

bool http_address(std::string_view text) {
  auto parsed = url::Url::parse(text);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

// An answer counts only for the address it was asked about: editing the field hides it, and typing
// the same address back shows it again.
bool checked_now(const gallerydlg::GalleryDialog& dialog) {
  return dialog.checked && dialog.checked->first == trimmed_text(dialog.address);
}

} // namespace

// looked_up is set whether or not the program is found, so a missing gallery-dl is not searched
// for again at each call.
void find_gallery_dl(gallerydlg::GalleryDialog& dialog) {
  if (dialog.looked_up)
    return;
  dialog.looked_up = true;
  dialog.tools = tools::tools_dir();
  dialog.installed = tools::installed_program(dialog.tools, tools::Helper::gallery_dl);
}

void forget_helper(gallerydlg::GalleryDialog& dialog) {
  dialog.looked_up = false;
  dialog.checked.reset();
  dialog.failed_address.reset();
}

bool check_due(const gallerydlg::GalleryDialog& dialog) {
  std::string address = trimmed_text(dialog.address);
  return http_address(address) && dialog.installed && !dialog.probe_slot &&
         !(dialog.checked && dialog.checked->first == address) && dialog.failed_address != address;
}

bool start_check(gallerydlg::GalleryDialog& dialog, std::function<void()> wake) {
  if (!check_due(dialog))
    return false;
  app::ResultSlot<gallerydlg::CheckOutcome> slot;
  std::string address = trimmed_text(dialog.address);
  auto probe = tov::start_thread({}, [slot, program = *dialog.installed, address, wake = std::move(wake)] {
    auto answer = tools::gallery::probe_address(program, address);
    if (answer)
      slot.store(gallerydlg::CheckOutcome{*answer == tools::gallery::Probe::can_read});
    else
      slot.store(gallerydlg::CheckOutcome{answer.error().message()});
    if (wake)
      wake();
  });
  // Without failed_address the address would still be due, and a thread would be tried again at
  // the next call.
  if (!probe) {
    dialog.error = std::string(i18n::tr("no thread for the address check"));
    dialog.failed_address = address;
    return false;
  }
  probe->detach();
  dialog.probe_slot = slot;
  // Kept apart from the field, which may change while the thread runs: an answer for A that
  // arrives after B was typed is filed under A, and B is then due.
  dialog.probed_address = address;
  dialog.error.reset();
  return true;
}

void take_answers(gallerydlg::GalleryDialog& dialog) {
  // The installation first, then the page check: a check that failed is what
  // the window shows last.
  if (dialog.install_slot) {
    std::optional<std::expected<tools::Installed, tools::InstallError>> answer;
    {
      // The answer is moved out under the lock, but the slot is let go only after it: dropping the
      // last owner in here would destroy the mutex while it is held.
      std::lock_guard lock(dialog.install_slot->mutex);
      answer = std::exchange(dialog.install_slot->answer, std::nullopt);
    }
    if (answer) {
      dialog.install_slot.reset();
      // A failed install forces a new look just as a finished one does.
      dialog.looked_up = false;
      if (!*answer)
        dialog.error =
            i18n::format_named(i18n::tr("{what} could not be installed: {error}"),
                               {{"what", "gallery-dl"}, {"error", errors::tools_message(answer->error())}});
    }
  }
  if (dialog.probe_slot)
    if (auto answer = dialog.probe_slot->take()) {
      dialog.probe_slot.reset();
      if (auto* can = std::get_if<bool>(&*answer)) {
        dialog.checked = std::pair{dialog.probed_address, *can};
      } else {
        dialog.error = std::get<std::string>(*answer);
        // Not asked again, so the error stays readable, until the address changes.
        dialog.failed_address = dialog.probed_address;
      }
    }
}

// The order decides: an install hides everything else, and a missing program hides an older
// answer. A failed check ends in nothing, its text being in dialog.error.
Status status(const gallerydlg::GalleryDialog& dialog) {
  if (dialog.install_slot)
    return Status::installing;
  // Not looked for yet: nothing to offer until it is known.
  if (!dialog.looked_up)
    return Status::nothing;
  if (!dialog.installed)
    return Status::offer;
  if (dialog.probe_slot)
    return Status::checking;
  if (checked_now(dialog))
    return dialog.checked->second ? Status::can_read : Status::cannot_read;
  return Status::nothing;
}

std::string status_text(Status status) {
  switch (status) {
  case Status::installing:
    return "Downloading and verifying gallery-dl...";
  case Status::checking:
    return "Checking the address with gallery-dl...";
  case Status::can_read:
    return "gallery-dl can download this gallery's files.";
  case Status::cannot_read:
    return "gallery-dl can't read this address. Add it as a file instead (Add URL).";
  case Status::offer:
    return "Galleries use gallery-dl (about 23 MB, checked against its signature).";
  case Status::nothing:
    break;
  }
  return {};
}

bool ready(const gallerydlg::GalleryDialog& dialog) {
  return !dialog.install_slot && !dialog.probe_slot && checked_now(dialog) && dialog.checked->second;
}

// Signs and points go too: "-1.5k" becomes "15".
void keep_digits(std::string& text) {
  std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
}

bool start_install(gallerydlg::GalleryDialog& dialog, Runtime& runtime, download::EngineSettings settings,
                   std::function<void()> wake) {
  if (!dialog.tools)
    return false;
  // Set before the task is handed over, so status reports installing from this call on.
  dialog.install_slot = std::make_shared<tools::InstallSlot>();
  runtime.detach(tools::install_gallery_dl_task(*dialog.tools, std::move(settings), dialog.install_slot,
                                                std::move(wake)));
  dialog.error.reset();
  return true;
}

} // namespace tov::dialogs::gallery
