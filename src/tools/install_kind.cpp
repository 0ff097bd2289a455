/*
 * Works out from the environment, the data folder and the program's path how this copy was
 * installed, and gives each kind its display text. install_kind() gathers the inputs once and
 * hands them to install_kind_for(), which applies its tests in order and lets the first match win.
 */
#include "tools/install_kind.hpp"

#include <cstdlib>
#include <system_error>

#include "ipc/datadir.hpp"
#include "platform/folders.hpp"

namespace tov::tools {

std::optional<std::filesystem::path> appimage_file() {
  // An unset, empty or relative value counts as none; an empty one fails on its first character,
  // the terminating zero.
  const char* file = std::getenv("APPIMAGE");
  if (!file || *file != '/')
    return std::nullopt;
  return std::filesystem::path(file);
}

std::string_view install_kind_text(InstallKind kind) {
  switch (kind) {
  case InstallKind::installer:
    return "The installer (setup.exe)";
  case InstallKind::portable_zip:
    return "The portable zip";
  case InstallKind::plain_zip:
    return "The plain zip";
  case InstallKind::package:
    return "A system package (.deb or .rpm)";
  case InstallKind::appimage:
    return "The AppImage";
  case InstallKind::from_source:
    break;
  }
  return "Built from source";
}

InstallKind install_kind_for(bool portable_data, const std::optional<std::filesystem::path>& program,
                             bool appimage) {
  if (appimage)
    return InstallKind::appimage;
  if (portable_data)
    return InstallKind::portable_zip;
  if (!program)
    return InstallKind::from_source;
  // The closing slash keeps a folder such as /usrdata from matching.
  if (program->string().starts_with("/usr/"))
    return InstallKind::package;
  // A bare file name has no parent, so the current folder is searched.
  const std::filesystem::path folder = program->has_parent_path() ? program->parent_path() : ".";
  // With the error code a failed lookup doesn't throw; it counts as no uninstaller.
  std::error_code ec;
  return std::filesystem::exists(folder / "unins000.exe", ec) ? InstallKind::installer
                                                              : InstallKind::plain_zip;
}

InstallKind install_kind() {
  // A function-local static: concurrent first calls wait for the one that
  // computes it.
  static const InstallKind kind = install_kind_for(ipc::portable_data_dir().has_value(),
                                                   platform::executable_path(), appimage_file().has_value());
  return kind;
}

} // namespace tov::tools
