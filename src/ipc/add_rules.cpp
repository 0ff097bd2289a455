#include "ipc/add_rules.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ipc/envelope.hpp"

namespace tov::ipc {

std::string add_fault_text(AddFault fault) {
  switch (fault) {
  case AddFault::address_too_long:
    return fmt::format("the address is longer than {} bytes", k_address_limit);
  case AddFault::control_in_address:
    return "the address holds a control character";
  case AddFault::control_in_folder:
    return "the folder holds a control character (a NUL, a line break or another)";
  case AddFault::folder_not_absolute:
    return "the folder must be a full path, one that begins with \"/\"";
  case AddFault::control_in_name:
    return "the file name holds a control character (a NUL, a line break or another)";
  }
  return "the request cannot be added";
}

bool has_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto decoded = utf8::decode(text, pos);
    pos += decoded.length;
    char32_t c = decoded.code_point;
    if (decoded.well_formed && (c <= 0x1F || (c >= 0x7F && c <= 0x9F)))
      return true;
  }
  return false;
}

std::expected<void, AddFault> check_address_text(std::string_view address) {
  std::string_view trimmed = text::trim(address);
  if (trimmed.size() > k_address_limit)
    return std::unexpected(AddFault::address_too_long);
  // The address parser drops tabs and line breaks and escapes the others; a
  // NUL is refused here, so that no part of the program sees it cut short.
  if (trimmed.find('\0') != std::string_view::npos)
    return std::unexpected(AddFault::control_in_address);
  return {};
}

std::expected<void, AddFault> check_folder_text(std::string_view folder) {
  if (has_control(folder))
    return std::unexpected(AddFault::control_in_folder);
  if (!folder.starts_with('/'))
    return std::unexpected(AddFault::folder_not_absolute);
  return {};
}

std::expected<void, AddFault> check_name_text(std::string_view name) {
  if (has_control(name))
    return std::unexpected(AddFault::control_in_name);
  return {};
}

std::expected<void, AddFault> check_add_texts(const Envelope& request) {
  if (request.url)
    if (auto checked = check_address_text(*request.url); !checked)
      return checked;
  if (request.dir)
    if (auto checked = check_folder_text(*request.dir); !checked)
      return checked;
  if (request.name)
    if (auto checked = check_name_text(*request.name); !checked)
      return checked;
  return {};
}

} // namespace tov::ipc
