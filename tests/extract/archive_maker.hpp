/*
 * Builds zip and tar archives for tests, runs outside programs and lists what lies in a folder. A
 * zip is put together in one pass over its entries, which fills two strings, one with local
 * headers and data, one with central records; they are then joined and closed by an end record.
 * Header values are not checked against the data, so they may contradict it.
 */
#pragma once
// Archives the tests make: zip files written byte by byte (so a test can lie
// in them: names, declared sizes, overlapping data, link modes), tar files
// through libarchive's writer, and anything else through the real 7-Zip and
// tar programs.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include "platform/run_command.hpp"
#include "support/temp_dir.hpp"

namespace tov::extract::test {

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = false;
  // When set, this holds the file type bits as well as the permissions, so a symlink is 0120777.
  std::optional<std::uint32_t> unix_mode;
  std::optional<std::uint64_t> declared; // the uncompressed size the headers claim
  // Points this entry's central record at the local header of that entry.
  std::optional<std::size_t> share_data_of;
};

// Appends the low 16 bits, low byte first as zip demands; higher bits are dropped. Through put32,
// 0x04034b50 becomes the bytes 50 4B 03 04.
inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::string raw_deflate(const std::string& data) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
  // the form zip stores.
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room to
  // complete.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline void make_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  std::string body, central;
  std::vector<std::uint32_t> offsets;
  for (const auto& e : entries) {
    auto packed = e.deflate ? raw_deflate(e.data) : e.data;
    // The checksum covers the unpacked data and does not follow a false declared size.
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    auto size = static_cast<std::uint32_t>(e.declared.value_or(e.data.size()) & 0xFFFFFFFF);
    // A size over 32 bits is marked with all ones, which sends readers to the 64-bit extra field
    // of the central record.
    if (e.declared && *e.declared > 0xFFFFFFFF)
      size = 0xFFFFFFFF;
    std::uint32_t offset = static_cast<std::uint32_t>(body.size());
    // The index has to name an earlier entry: offsets holds only those already handled, and at()
    // throws for others. This entry then gets no local header or stored data, but its own data
    // still decides the checksum and packed size in its central record.
    if (e.share_data_of)
      offset = offsets.at(*e.share_data_of);
    else {
      put32(body, 0x04034b50);
      put16(body, 20);
      put16(body, 0);
      put16(body, e.deflate ? 8 : 0);
      put32(body, 0);
      put32(body, crc);
      put32(body, static_cast<std::uint32_t>(packed.size()));
      put32(body, size);
      put16(body, static_cast<std::uint32_t>(e.name.size()));
      put16(body, 0);
      body += e.name;
      body += packed;
    }
    offsets.push_back(offset);
    std::string extra;
    // The field holds just the uncompressed size, low half first: 5 GiB, 0x140000000, is written
    // as 0x40000000 and then 1.
    if (e.declared && *e.declared > 0xFFFFFFFF) {
      put16(extra, 1);
      put16(extra, 8);
      put32(extra, static_cast<std::uint32_t>(*e.declared & 0xFFFFFFFF));
      put32(extra, static_cast<std::uint32_t>(*e.declared >> 32));
    }
    put32(central, 0x02014b50);
    // The high byte 3 marks the entry as made on Unix, so readers look for a mode in the upper
    // half of the external attributes.
    put16(central, e.unix_mode ? (3u << 8) | 20 : 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, e.deflate ? 8 : 0);
    put32(central, 0);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(packed.size()));
    put32(central, size);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, static_cast<std::uint32_t>(extra.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // A symlink's mode 0120777 is 0xA1FF and becomes 0xA1FF0000.
    put32(central, e.unix_mode ? *e.unix_mode << 16 : 0);
    put32(central, offset);
    central += e.name;
    central += extra;
  }
  std::string out = body + central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  // The central records start right after the body, so the body's length is their offset.
  put32(out, static_cast<std::uint32_t>(body.size()));
  put16(out, 0);
  tov::test::write_file(path, out);
}

struct TarEntry {
  std::string name;
  std::string data;
  enum class Type { file, folder, symlink } type = Type::file;
  std::string target; // symlink
};

// `filter`: ARCHIVE_FILTER_NONE, _GZIP or _XZ.
inline void make_tar(const std::filesystem::path& path, const std::vector<TarEntry>& entries,
                     int filter = ARCHIVE_FILTER_NONE) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter(a, filter);
  archive_write_open_filename(a, path.c_str());
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    if (e.type == TarEntry::Type::folder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (e.type == TarEntry::Type::symlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.target.c_str());
      archive_entry_set_perm(entry, 0777);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      // The size is set before the header is written, because it stands there ahead of the data.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(a, entry);
    if (e.type == TarEntry::Type::file)
      archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// Runs a real program; its exit code (-1 when it cannot start).
inline int run(const std::string& program, const std::vector<std::string>& args) {
  auto outcome = platform::run_and_wait(program, args);
  return outcome ? outcome->exit_code : -1;
}

// Every file below `folder` (relative name -> content).
inline std::vector<std::pair<std::string, std::string>> files_below(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> found;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception. Links to
  // folders are not entered, but a link to a regular file is listed with that file's content.
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file())
      found.emplace_back(it->path().lexically_relative(folder).string(), tov::test::read_file(it->path()));
  // A directory walk has no fixed order, so sorting lets tests compare with a written list.
  std::ranges::sort(found);
  return found;
}

// Names directly inside `folder`, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Unlike files_below, this lists folders too and does not descend into them.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::ranges::sort(names);
  return names;
}

} // namespace tov::extract::test
