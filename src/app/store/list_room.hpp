#pragma once
// The room the list file has left for new downloads. The list as the writer
// last made it (or as the loader found it) is counted exactly; every add
// since adds the bytes its item takes in the file, so that an add that would
// make the list larger than list_size_limit() is refused at the add, and
// never found at the next start. The save itself counts exactly again.
//
// Threads: any; a short lock per call.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/model/item.hpp"

namespace tov::store {

// The refusal of an add that the list has no room for.
inline constexpr std::string_view k_list_full_code = "list-full";
std::string list_full_text();

// The list at `list_path` takes `bytes` in its file now; the adds counted
// since are forgotten.
void note_list_size(const std::filesystem::path& list_path, std::uint64_t bytes);

// Counts `item_bytes` more for the list at `list_path`, or refuses (and
// counts nothing) when the list would then pass list_size_limit().
std::expected<void, std::string> take_list_room(const std::filesystem::path& list_path,
                                                std::uint64_t item_bytes);

// What the door that adds an item writes into it after adding it (its
// place in a queue, flags, a package or video tag), counted with it.
inline constexpr std::uint64_t k_room_after_add = 1024;

// The bytes `item` adds to the list file, written as the writer writes it;
// 0 for an item the writer leaves out.
std::uint64_t saved_item_size(const model::Item& item);

} // namespace tov::store
