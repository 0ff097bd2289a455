#pragma once
// What an add request may carry in its address, folder and file name,
// whichever door it came through (the channel, the assistant, the browser
// host, the remote control, the command line). The application checks
// every add with these rules; a door that can answer its caller before the
// request travels on checks with the same rules, so every door says the same.
//
// NOTE: a NUL cuts a path short where the system reads it (a folder
// "/x/d\0y" is "/x/d" to lstat), and other control characters make names no
// one can type or see, so neither is ever made safe: it is refused.
//
// Threads: pure; any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tov::ipc {

struct Envelope;

// Longest address an add may carry, in bytes, white space at its ends not
// counted. Every door uses this bound.
inline constexpr std::size_t k_address_limit = 8192;

enum class AddFault : std::uint8_t {
  address_too_long,
  control_in_address,
  control_in_folder,
  folder_not_absolute,
  control_in_name,
};

// The refusal as one English sentence, lower case and without a full stop.
std::string add_fault_text(AddFault fault);

// Whether the text holds a control character: U+0000 to U+001F, U+007F or
// U+0080 to U+009F (bytes that are not UTF-8 are not controls).
bool has_control(std::string_view text);

std::expected<void, AddFault> check_address_text(std::string_view address);
// A folder must be absolute ("/..."); an absent folder is not checked here
// (it means the default download folder).
std::expected<void, AddFault> check_folder_text(std::string_view folder);
std::expected<void, AddFault> check_name_text(std::string_view name);

// The address, folder and name of the request, those it carries.
std::expected<void, AddFault> check_add_texts(const Envelope& request);

} // namespace tov::ipc
