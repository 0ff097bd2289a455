#pragma once
// Our own zip reader: the central directory (zip64 included), each member's
// local header and data range, names in UTF-8 or code page 437, and a data
// stream per member that decrypts (ZipCrypto, WinZip AES), inflates and
// checks the CRC or the AES code at its end. Stored and deflated members are
// read here; a member with another method is reported, so the caller can
// hand the archive to the external archiver.
//
// Threads: one reader per run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extract/error.hpp"
#include "extract/safe.hpp"
#include "extract/source.hpp"

namespace tov::extract {

struct ZipMember {
  std::string name; // UTF-8
  std::uint16_t flags = 0;
  std::uint16_t method = 0; // the data's method (the AES record's for AES members)
  std::uint32_t crc = 0;
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
  std::uint64_t local_offset = 0;
  std::optional<std::uint32_t> unix_mode;
  std::uint8_t aes_strength = 0; // 0: not AES
  std::uint16_t aes_version = 0;
  std::uint16_t dos_time = 0;

  bool encrypted() const { return (flags & 1) != 0; }
  bool is_symlink() const { return unix_mode && (*unix_mode & 0xA000) == 0xA000; }
  bool supported() const { return (method == 0 || method == 8) && (flags & 0x40) == 0; }
};

class ZipReader {
public:
  // Reads the central directory; more than `entry_limit` members is refused
  // before they are read.
  static ExtractResult<ZipReader> open(ByteSource& source, std::uint64_t entry_limit);

  const std::vector<ZipMember>& members() const { return members_; }
  // Where a member's data (after its local header) starts.
  ExtractResult<std::uint64_t> data_start(const ZipMember& member);
  // The member's decoded data; NeedsPassword / WrongPassword when the
  // password is missing or fails the quick check.
  ExtractResult<std::unique_ptr<MemberStream>> open_member(const ZipMember& member,
                                                           const std::optional<std::string>& password);

private:
  explicit ZipReader(ByteSource& source) : source_(&source) {}
  ByteSource* source_;
  std::vector<ZipMember> members_;
};

// Code page 437 bytes as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

} // namespace tov::extract
