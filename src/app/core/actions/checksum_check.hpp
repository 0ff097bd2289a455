#pragma once
// Checking a file against the checksum a download's page gives. Hashing a
// large file takes long, so it runs on a worker; when the checksum window
// was closed before the answer came, the answer becomes a notice instead.
//
// Threads: start_checksum_check on the owner's thread; the worker body on its
// own.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/core/app/notice_queue.hpp"
#include "app/core/app/result_slot.hpp"
#include "engine/core/verify.hpp"

namespace tov::app {

struct App;

// The digest of the file, or the read error's sentence.
struct ChecksumAnswer {
  bool unreadable = false;
  std::variant<std::vector<std::uint8_t>, std::string> data;
};

struct ChecksumCheck {
  std::filesystem::path file;
  std::vector<std::uint8_t> expected;
  verify::HashAlgo algo = verify::HashAlgo::sha256;
  // Set by the window when it closes before the answer came.
  std::shared_ptr<std::atomic<bool>> report = std::make_shared<std::atomic<bool>>(false);
};

// The worker: hashes, tells a closed window's answer as a notice, stores the
// answer and asks for a repaint.
void verify_checksum_thread(ChecksumCheck check, ResultSlot<ChecksumAnswer> slot,
                            std::function<void()> repaint, std::shared_ptr<NoticeQueue> notices);

// Starts a check on a worker; the window reads `slot`. False when no thread
// could be made.
bool start_checksum_check(App& app, ChecksumCheck check, ResultSlot<ChecksumAnswer> slot);

// The notice text for a finished check ("...matches its checksum (SHA-256)").
std::string checksum_notice_text(const ChecksumCheck& check, const ChecksumAnswer& answer);

} // namespace tov::app
