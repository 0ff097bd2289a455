/*
 * Reads a zip archive from its end: the end record leads to the central directory, which becomes
 * the list of members. open_member then finds a member's data through its local header, checks the
 * password and returns a stream that reads, decrypts and inflates on demand. Sizes and offsets
 * from the archive are checked before the directory is allocated or its entries are parsed. The
 * reader and its streams share the ByteSource, which must outlive them.
 */
#include "extract/zip_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>

#include <fmt/format.h>
#include <zlib.h>

#include "base/utf8.hpp"
#include "extract/zip_crypto.hpp"

namespace tov::extract {
namespace {

constexpr std::uint32_t k_end_sig = 0x06054b50;
constexpr std::uint32_t k_end64_sig = 0x06064b50;
constexpr std::uint32_t k_locator_sig = 0x07064b50;
constexpr std::uint32_t k_central_sig = 0x02014b50;
constexpr std::uint32_t k_local_sig = 0x04034b50;
constexpr std::size_t k_end_size = 22;
constexpr std::size_t k_max_comment = 65535;
constexpr std::size_t k_input_buffer = 65536;

// char may be signed, so each byte goes through uint8_t first; otherwise 0x80 and above would
// spread sign bits over the result.
std::uint16_t u16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[1]) << 8);
}
// Little-endian: the bytes 50 4B 05 06 give 0x06054b50, the form in which the signatures above are
// written.
std::uint32_t u32(const char* p) {
  return u16(p) | static_cast<std::uint32_t>(u16(p + 2)) << 16;
}
std::uint64_t u64(const char* p) {
  return u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
}

ExtractError damaged(std::string_view what) {
  return ExtractError::damaged(std::string(what));
}

ExtractError read_error(const Error& error) {
  // A short read means the archive is cut, not that the disk failed.
  if (error.code() == 0)
    return ExtractError::damaged(error.message());
  return ExtractError::from_io(error);
}

constexpr std::u32string_view k_cp437_high =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// The zip64 record overrides the 32-bit fields that are all ones.
void apply_extra(ZipMember& member, std::string_view extra, bool size_max, bool packed_max, bool offset_max) {
  // The field is a run of records: a 2-byte id, a 2-byte length, then the body. A length that
  // passes the end stops the walk and keeps what was read so far.
  while (extra.size() >= 4) {
    auto id = u16(extra.data());
    std::size_t length = u16(extra.data() + 2);
    if (length > extra.size() - 4)
      break;
    auto body = extra.substr(4, length);
    if (id == 0x0001) {
      std::size_t at = 0;
      // The zip64 body holds only the values whose 32-bit fields are all ones, in the order size,
      // packed, offset. If only the offset is, it sits in the first 8 bytes. A value missing from
      // a short body leaves the field as it was.
      auto take = [&](std::uint64_t& field) {
        if (at + 8 <= body.size()) {
          field = u64(body.data() + at);
          at += 8;
        }
      };
      if (size_max)
        take(member.size);
      if (packed_max)
        take(member.packed);
      if (offset_max)
        take(member.local_offset);
    } else if (id == 0x9901 && body.size() >= 7) {
      // The directory's own method field only says that the member is AES; the real one, at byte
      // 5, replaces it so that supported() and the stream see 0 or 8.
      member.aes_version = u16(body.data());
      member.aes_strength = static_cast<std::uint8_t>(body[4]);
      member.method = u16(body.data() + 5);
    }
    extra = extra.substr(4 + length);
  }
}

// One member's decoded data, front to back. Packed bytes pass through fill, which decrypts them,
// then through inflate for method 8; the CRC runs over the decoded result.
class ZipMemberStream : public MemberStream {
public:
  using Cipher = std::variant<std::monostate, ZipCrypto, std::unique_ptr<WinZipAes>>;

  ZipMemberStream(ByteSource& source, const ZipMember& member, std::uint64_t offset, std::uint64_t remaining,
                  Cipher cipher)
      : source_(source), member_(member), offset_(offset), remaining_(remaining), cipher_(std::move(cipher)),
        input_(k_input_buffer) {
    if (member_.method == 8)
      inflating_ = inflateInit2(&zstream_, -MAX_WBITS) == Z_OK;
  }
  ~ZipMemberStream() override {
    if (inflating_)
      inflateEnd(&zstream_);
  }

  std::expected<std::size_t, ReadFault> read(std::span<char> buffer) override {
    // A return of 0 means the end, so the caller must pass a buffer with room. The checksum is
    // compared only on that last read: data handed out earlier is not yet verified.
    if (finished_)
      return 0;
    std::size_t produced = 0;
    if (member_.method == 0) {
      auto got = fill(buffer.first(std::min<std::uint64_t>(buffer.size(), remaining_)));
      if (!got)
        return std::unexpected(got.error());
      produced = *got;
    } else {
      if (!inflating_)
        return std::unexpected(ReadFault{true, "the decoder could not start", {}});
      // inflate may take input without giving output, and returning 0 then would look like the
      // end, so the loop goes on until there is a byte or the stream ends.
      while (produced == 0 && !stream_end_) {
        // Refilled only once zlib has used up the input, because next_in points into the same
        // buffer.
        if (zstream_.avail_in == 0 && remaining_ > 0) {
          auto got = fill(std::span(input_).first(std::min<std::uint64_t>(input_.size(), remaining_)));
          if (!got)
            return std::unexpected(got.error());
          zstream_.next_in = reinterpret_cast<Bytef*>(input_.data());
          zstream_.avail_in = static_cast<uInt>(*got);
        }
        zstream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
        zstream_.avail_out = static_cast<uInt>(buffer.size());
        int status = inflate(&zstream_, Z_NO_FLUSH);
        produced = buffer.size() - zstream_.avail_out;
        if (status == Z_STREAM_END)
          stream_end_ = true;
        else if (status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_NEED_DICT)
          return std::unexpected(
              ReadFault{true, zstream_.msg ? zstream_.msg : "invalid compressed data", {}});
        else if (status == Z_BUF_ERROR && zstream_.avail_in == 0 && remaining_ == 0)
          return std::unexpected(ReadFault{true, "the compressed data ends early", {}});
      }
    }
    crc_ = static_cast<std::uint32_t>(
        ::crc32(crc_, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(produced)));
    if (produced == 0) {
      // Set before the check, so a mismatch is reported once and later reads return 0.
      finished_ = true;
      if (auto checked = check_end(); !checked)
        return std::unexpected(checked.error());
    }
    return produced;
  }

private:
  // Reads and decrypts the next compressed bytes.
  std::expected<std::size_t, ReadFault> fill(std::span<char> into) {
    // May return less than asked; offset_ and remaining_ move by what arrived. Empty at the end of
    // the member, where the caller asks for min(size, 0) bytes.
    if (into.empty())
      return 0;
    auto got = source_.read_at(offset_, into);
    // False in the first field marks a failure of the source and carries its error along; the
    // other faults here pass true and a text.
    if (!got)
      return std::unexpected(ReadFault{false, {}, got.error()});
    if (*got == 0)
      return std::unexpected(ReadFault{true, "the archive ends early", {}});
    offset_ += *got;
    remaining_ -= *got;
    auto data = into.first(*got);
    if (auto* crypto = std::get_if<ZipCrypto>(&cipher_))
      crypto->decrypt(data);
    else if (auto* aes = std::get_if<std::unique_ptr<WinZipAes>>(&cipher_))
      (*aes)->decrypt(data);
    return *got;
  }

  std::expected<void, ReadFault> check_end() {
    if (auto* aes = std::get_if<std::unique_ptr<WinZipAes>>(&cipher_)) {
      std::array<char, WinZipAes::k_auth_code> code{};
      // Once all packed bytes are read, offset_ stands at the 10-byte code, which open_member left
      // out of remaining_.
      if (!source_.read_exact(offset_, code) || !(*aes)->auth_matches(code))
        return std::unexpected(ReadFault{true, "the member's authentication code does not match", {}});
      // AE-2 members carry no CRC: the code above stands for it.
      if (member_.aes_version == 2)
        return {};
    }
    // Reached by plain and ZipCrypto members, and by AES members of a version other than 2, which
    // must pass both checks.
    if (crc_ != member_.crc)
      return std::unexpected(ReadFault{true, "the member's CRC does not match", {}});
    return {};
  }

  ByteSource& source_;
  // A copy, so the stream does not depend on the reader's list.
  ZipMember member_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
  Cipher cipher_;
  std::vector<char> input_;
  z_stream zstream_{};
  bool inflating_ = false;
  bool stream_end_ = false;
  bool finished_ = false;
  std::uint32_t crc_ = 0;
};

} // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    // Bytes below 0x80 are kept as ASCII; the rest index the table from 0x80, so 0x82 is entry 2,
    // é.
    utf8::append(out, byte < 0x80 ? char32_t{byte} : k_cp437_high[byte - 0x80]);
  }
  return out;
}

ExtractResult<ZipReader> ZipReader::open(ByteSource& source, std::uint64_t entry_limit) {
  auto size = source.size();
  if (size < k_end_size)
    return std::unexpected(damaged("no end of central directory"));
  // The end record is 22 bytes plus a comment of at most 65535, so it must start within the last
  // 65557 bytes.
  auto tail_size = std::min<std::uint64_t>(size, k_end_size + k_max_comment);
  std::vector<char> tail(tail_size);
  if (auto read = source.read_exact(size - tail_size, tail); !read)
    return std::unexpected(read_error(read.error()));
  std::optional<std::size_t> end;
  // Searches backwards, so the signature nearest the end of the file wins. The decrement inside
  // the condition lets the unsigned index reach 0: a 22-byte file tests just that position.
  for (std::size_t at = tail_size - k_end_size + 1; at-- > 0;)
    if (u32(tail.data() + at) == k_end_sig) {
      end = at;
      break;
    }
  if (!end)
    return std::unexpected(damaged("no end of central directory"));
  const char* record = tail.data() + *end;
  std::uint64_t count = u16(record + 10);
  std::uint64_t directory_size = u32(record + 12);
  std::uint64_t directory_offset = u32(record + 16);
  std::uint64_t end_offset = size - tail_size + *end;
  // A zip64 archive has a 20-byte locator right before the end record, with the offset of the
  // 64-bit record at byte 8. Without its signature the 32-bit values stand; with it, a bad 64-bit
  // record is an error.
  if (end_offset >= 20) {
    std::array<char, 20> locator{};
    if (source.read_exact(end_offset - 20, locator) && u32(locator.data()) == k_locator_sig) {
      std::array<char, 56> end64{};
      if (auto read = source.read_exact(u64(locator.data() + 8), end64);
          !read || u32(end64.data()) != k_end64_sig)
        return std::unexpected(damaged("bad zip64 end of central directory"));
      count = u64(end64.data() + 32);
      directory_size = u64(end64.data() + 40);
      directory_offset = u64(end64.data() + 48);
    }
  }
  if (count > entry_limit)
    return std::unexpected(ExtractError::of(ExtractErrorKind::TooManyEntries));
  // The order keeps the subtraction from wrapping, and dividing avoids an overflowing count * 46:
  // a 100-byte directory has room for 2 entries, so a count of 3 is refused. This also bounds the
  // allocations below by the file's size.
  if (directory_offset > size || directory_size > size - directory_offset || directory_size / 46 < count)
    return std::unexpected(damaged("the central directory lies outside the archive"));
  std::vector<char> directory(directory_size);
  if (auto read = source.read_exact(directory_offset, directory); !read)
    return std::unexpected(read_error(read.error()));
  ZipReader reader(source);
  reader.members_.reserve(count);
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (directory.size() - at < 46 || u32(directory.data() + at) != k_central_sig)
      return std::unexpected(damaged("bad central directory entry"));
    const char* p = directory.data() + at;
    std::size_t name_size = u16(p + 28), extra_size = u16(p + 30), comment_size = u16(p + 32);
    // With this check `at` cannot pass the directory's end, so the subtractions stay in range on
    // the next round.
    if (directory.size() - at - 46 < name_size + extra_size + comment_size)
      return std::unexpected(damaged("bad central directory entry"));
    ZipMember member;
    member.flags = u16(p + 8);
    member.method = u16(p + 10);
    member.dos_time = u16(p + 12);
    member.crc = u32(p + 16);
    member.packed = u32(p + 20);
    member.size = u32(p + 24);
    member.local_offset = u32(p + 42);
    // The high byte tells which system made the entry; 3 is Unix, whose file mode is in the top 16
    // bits of the attributes.
    if (u16(p + 4) >> 8 == 3)
      member.unix_mode = u32(p + 38) >> 16;
    std::string_view raw(p + 46, name_size);
    // The bytes decide, not the UTF-8 flag: any name that is valid UTF-8 is kept as it is.
    member.name = utf8::is_valid(raw) ? std::string(raw) : cp437_to_utf8(raw);
    // The three comparisons are made before the call, which then overwrites the same fields.
    apply_extra(member, std::string_view(p + 46 + name_size, extra_size), member.size == 0xFFFFFFFF,
                member.packed == 0xFFFFFFFF, member.local_offset == 0xFFFFFFFF);
    reader.members_.push_back(std::move(member));
    at += 46 + name_size + extra_size + comment_size;
  }
  return reader;
}

ExtractResult<std::uint64_t> ZipReader::data_start(const ZipMember& member) {
  std::array<char, 30> header{};
  if (auto read = source_->read_exact(member.local_offset, header); !read)
    return std::unexpected(read_error(read.error()));
  if (u32(header.data()) != k_local_sig)
    return std::unexpected(damaged("bad local header"));
  // The local header has its own name and extra lengths, which may differ from the directory's. At
  // offset 100 with lengths 5 and 28, the data starts at 100 + 30 + 5 + 28 = 163.
  return member.local_offset + 30 + u16(header.data() + 26) + u16(header.data() + 28);
}

ExtractResult<std::unique_ptr<MemberStream>>
ZipReader::open_member(const ZipMember& member, const std::optional<std::string>& password) {
  if (!member.supported())
    return std::unexpected(
        ExtractError::damaged(fmt::format("compression method {} is not supported", member.method)));
  auto start = data_start(member);
  if (!start)
    return std::unexpected(start.error());
  auto offset = *start;
  auto remaining = member.packed;
  ZipMemberStream::Cipher cipher;
  if (member.encrypted()) {
    if (!password)
      return std::unexpected(ExtractError::of(ExtractErrorKind::NeedsPassword));
    if (member.aes_strength >= 1 && member.aes_strength <= 3) {
      auto salt_size = WinZipAes::salt_size(member.aes_strength);
      // `packed` counts the salt, the verifier and the code along with the data. For strength 3
      // that is 16 + 2 + 10 = 28 bytes: the offset moves by 18, and `remaining` drops by 28.
      auto overhead = salt_size + WinZipAes::k_verifier + WinZipAes::k_auth_code;
      if (remaining < overhead)
        return std::unexpected(damaged("the encrypted member is too short"));
      std::vector<char> head(salt_size + WinZipAes::k_verifier);
      if (auto read = source_->read_exact(offset, head); !read)
        return std::unexpected(read_error(read.error()));
      auto aes =
          std::make_unique<WinZipAes>(member.aes_strength, *password, std::span(head).first(salt_size));
      // Also false when the key setup failed, so that too is reported as a wrong password.
      if (!aes->verifier_matches(std::span<const char, 2>(head.data() + salt_size, 2)))
        return std::unexpected(ExtractError::of(ExtractErrorKind::WrongPassword));
      offset += head.size();
      remaining -= overhead;
      cipher = std::move(aes);
    } else if (member.aes_strength != 0) {
      return std::unexpected(damaged("unknown AES strength"));
    } else {
      std::array<char, 12> head{};
      if (remaining < head.size())
        return std::unexpected(damaged("the encrypted member is too short"));
      if (auto read = source_->read_exact(offset, head); !read)
        return std::unexpected(read_error(read.error()));
      ZipCrypto crypto(*password);
      // With flag bit 3 the CRC was not known when the header was written, so the check byte is
      // the high byte of the time: 0x7A for 0x7A3C.
      auto check = (member.flags & 0x08) != 0 ? static_cast<std::uint8_t>(member.dos_time >> 8)
                                              : static_cast<std::uint8_t>(member.crc >> 24);
      if (!crypto.open_header(head, check))
        return std::unexpected(ExtractError::of(ExtractErrorKind::WrongPassword));
      offset += head.size();
      remaining -= head.size();
      cipher = std::move(crypto);
    }
  }
  return std::make_unique<ZipMemberStream>(*source_, member, offset, remaining, std::move(cipher));
}

} // namespace tov::extract
