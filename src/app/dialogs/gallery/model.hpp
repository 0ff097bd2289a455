#pragma once
// The gallery window's rules, tested without a window: finding gallery-dl,
// asking it whether it can read the typed address (once per address, a
// failed answer included), the status line, when the window may start, the
// answers of the check and of the install taken back, and the install.
//
// Threads: the UI thread owns the state. The address check runs on a
// thread of its own and the install on the application's runtime; each
// meets the window only through its result slot.

#include <cstdint>
#include <functional>
#include <string>

#include "app/core/video/gallerydlg.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::dialogs::gallery {

// Looks for gallery-dl when not done yet, or again after forget_helper.
void find_gallery_dl(gallerydlg::GalleryDialog& dialog);
void forget_helper(gallerydlg::GalleryDialog& dialog);

// Whether a check of the typed address is due now.
bool check_due(const gallerydlg::GalleryDialog& dialog);
// Starts one when it is due; `wake` asks for a frame once it answered.
bool start_check(gallerydlg::GalleryDialog& dialog, std::function<void()> wake);

// The answers of the check and the install taken into the window.
void take_answers(gallerydlg::GalleryDialog& dialog);

enum class Status : std::uint8_t { installing, checking, can_read, cannot_read, nothing, offer };
Status status(const gallerydlg::GalleryDialog& dialog);
std::string status_text(Status status); // English

bool ready(const gallerydlg::GalleryDialog& dialog);

// Keeps only the ASCII digits of the limit field.
void keep_digits(std::string& text);
// "Install gallery-dl": the install task on `runtime`; nothing without a
// tools folder.
bool start_install(gallerydlg::GalleryDialog& dialog, Runtime& runtime, download::EngineSettings settings,
                   std::function<void()> wake);

} // namespace tov::dialogs::gallery
