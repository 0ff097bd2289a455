#pragma once
// Reading a file of addresses to import: a regular file only (a folder, a
// FIFO or a device is refused without waiting on it), and at most
// k_list_file_limit of it, cut after the last line end within the limit so
// that no address is read in half.
//
// Threads: any; read_list_file blocks, so the program runs it on a worker.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/actions/address_list.hpp"
#include "app/core/app/result_slot.hpp"

namespace tov::app {

inline constexpr std::uint64_t k_list_file_limit = 16ULL * 1024 * 1024;

// A list file as read: its entries, or why it could not be read.
struct ListRead {
  std::vector<ListEntry> entries;
  std::optional<std::string> error;
  bool cut = false; // longer than the limit: only its first lines were read
};

// An address file being read on a worker: the name its notices and the
// grabber show, and the read's answer.
struct ListReadUnderWay {
  std::string display;
  ResultSlot<ListRead> read;
};

ListRead read_list_file(const std::filesystem::path& path, std::uint64_t limit = k_list_file_limit);

// Reads one list file (blocking); the program's is read_list_file.
using ListReader = std::function<ListRead(const std::filesystem::path&)>;

// import_address_list with the reader given: `reader` runs on a worker, never
// on the calling thread (a file may be large or on a slow disk), and the
// logic step's take_list_answers applies what it read on a later pass.
void import_address_list(App& app, const std::filesystem::path& path, ListReader reader);

// Applies the reads of `app` that have finished, in the order they were
// started: a read still running holds back the ones after it. Never waits.
// (take_list_answers calls it.)
void take_list_reads(App& app);

// Reads of `app` started and not yet applied.
std::size_t list_reads_pending(const App& app);

// The notice's text for a file that was cut at the limit.
std::string list_cut_text(const std::string& file);

} // namespace tov::app
