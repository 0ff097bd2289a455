/*
 * Answers yes only when gdrive::classify_link recognises the address and reports its kind as
 * folder.
 */
#include "engine/download/drive_link.hpp"

#include "engine/download/gdrive.hpp"

namespace tov::download {

bool is_drive_folder_link(const url::Url& address) {
  const auto link = gdrive::classify_link(address);
  return link && link->kind == gdrive::DriveKind::folder;
}

} // namespace tov::download
