#pragma once
// The texts of a download's state: its state name, the status column of the
// list, the activity of a download being verified, checked or fetched by a
// debrid service, and the time left. Computed afresh on every call from the
// item's saved fields and its run-time state. UI thread.

#include <optional>
#include <string>

#include "app/model/item.hpp"
#include "app/model/ui_language.hpp"

namespace tov::model {

// "Waiting", "Downloading", "Stopped", "Complete", "Error" (translated).
std::string status_display_name(DownloadStatus status, const UiLanguage& language = UiLanguage::current());

// "{percent} at {service}" while a debrid service works on the transfer.
std::optional<std::string> debrid_activity_text(const Item& item,
                                                const UiLanguage& language = UiLanguage::current());
// "Checking {percent}" while a torrent's pieces are checked.
std::optional<std::string> torrent_check_text(const Item& item,
                                              const UiLanguage& language = UiLanguage::current());
// The debrid text, else the torrent check, else "Verifying..." during a
// checksum check; else none.
std::optional<std::string> activity_text(const Item& item,
                                         const UiLanguage& language = UiLanguage::current());

// The activity, else the state's display name.
std::string status_name(const Item& item, const UiLanguage& language = UiLanguage::current());
// The list's status column: the activity; the state for waiting, complete
// and failed downloads; else the percentage done, else the amount done.
std::string status_cell_text(const Item& item, const UiLanguage& language = UiLanguage::current());

// The time left at the current speed for a running download of known size;
// empty otherwise.
std::string time_left(const Item& item, const UiLanguage& language = UiLanguage::current());

} // namespace tov::model
