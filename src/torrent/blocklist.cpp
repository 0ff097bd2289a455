/*
 * Downloads an IP blocklist, unpacks it when it is gzip, and rewrites its lines in one uniform
 * form on disk. refresh_blocklist drives the rest: it resumes or starts the download, waits for
 * it, then passes the bytes through gunzip and convert_blocklist. The saved list is replaced only
 * when at least one range was read, so a failed refresh leaves the previous one in place. The
 * download files are removed at the end of the run, and `busy` is cleared last.
 */
#include "torrent/blocklist.hpp"

#include <zlib.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "base/wait.hpp"
#include "base/white_space.hpp"
#include "engine/download/download.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/state.hpp"
#include "i18n/save.hpp"

namespace tov::torrent {
namespace {

namespace ip = boost::asio::ip;

// 256 MiB, the most unpacked text gunzip keeps in memory.
constexpr std::size_t k_max_list = 268435456;

// Both addresses must be of one family, as Boost's to_v4 and to_v6 throw on the other. IPv6 bytes
// are in network order, so comparing them as arrays compares the numbers.
bool less_or_equal(const ip::address& a, const ip::address& b) {
  if (a.is_v4())
    return a.to_v4().to_uint() <= b.to_v4().to_uint();
  return a.to_v6().to_bytes() <= b.to_v6().to_bytes();
}

// Addresses contain no dash, so the first one separates the two. Family and order are left for
// convert_blocklist to check.
std::optional<std::pair<ip::address, ip::address>> range_of(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos)
    return std::nullopt;
  auto start = parse_ip_text(text.substr(0, dash));
  auto end = parse_ip_text(text.substr(dash + 1));
  if (!start || !end)
    return std::nullopt;
  return std::pair{*start, *end};
}

// A level of 128 or more marks a range the list's author does not block.
bool level_allows(std::string_view level) {
  if (level.starts_with('+'))
    level.remove_prefix(1);
  // Text that is no number, or too large for 32 bits, does not exempt the range: "+200" does,
  // while "127" and "99999999999" leave it blocked.
  if (level.empty() || level.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(level.data(), level.data() + level.size(), value);
  return error == std::errc{} && end == level.data() + level.size() && value >= 128;
}

// The raw download, its resume state and its part file.
void remove_download(const std::filesystem::path& folder) {
  // With an error code a missing folder is simply an empty walk instead of an exception. The name
  // prefix spares the saved list and its source note.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    if (entry.path().filename().string().starts_with("blocklist.download"))
      std::filesystem::remove(entry.path(), ignored);
}

} // namespace

std::optional<ip::address> parse_ip_text(std::string_view text) {
  text = text::trim(text);
  if (text.find(':') != std::string_view::npos) {
    // An address of its own, not one on a named interface ("fe80::1%eth0").
    if (text.find('%') != std::string_view::npos)
      return std::nullopt;
    boost::system::error_code ec;
    const ip::address_v6 v6 = ip::make_address_v6(std::string(text), ec);
    if (ec)
      return std::nullopt;
    return ip::address(v6);
  }
  std::array<std::uint32_t, 4> parts{};
  std::size_t index = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    // Stands before the part is stored, so a fifth part, even the empty one after a trailing dot,
    // never reaches the array.
    if (index >= 4)
      return std::nullopt;
    if (part.starts_with('+'))
      part.remove_prefix(1);
    // Leading zeros, however many, leave the plain value.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[index]);
    if (error != std::errc{} || end != part.data() + part.size() || parts[index] > 255)
      return std::nullopt;
    ++index;
    if (dot == std::string_view::npos)
      break;
    text.remove_prefix(dot + 1);
  }
  // Shortened forms such as "1.2.3" are refused.
  if (index != 4)
    return std::nullopt;
  return ip::address(ip::address_v4(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]));
}

ConvertedList convert_blocklist(std::string_view bytes) {
  ConvertedList out;
  // `rest` and `line` are views into this copy, which therefore has to last as long as the loop.
  const std::string text = utf8::sanitized(bytes);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    // The last line may lack a newline; `rest` then becomes empty and ends the loop.
    rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    line = text::trim(line);
    if (line.empty() || line.starts_with('#') || line.starts_with("//"))
      continue;
    std::optional<std::pair<ip::address, ip::address>> range;
    bool read = false;
    if (const std::size_t comma = line.find(','); comma != std::string_view::npos) {
      range = range_of(line.substr(0, comma));
      if (range) {
        read = true;
        std::string_view level = line.substr(comma + 1);
        level = text::trim(level.substr(0, level.find(',')));
        if (level_allows(level)) {
          ++out.skipped;
          continue;
        }
      }
    }
    if (!read) {
      const auto colons = std::count(line.begin(), line.end(), ':');
      if (colons == 0) {
        ++out.skipped;
        continue;
      }
      const std::size_t at = colons > 2 ? line.find(':') : line.rfind(':');
      range = range_of(line.substr(at + 1));
    }
    // The families are compared before the order, which less_or_equal depends on.
    if (!range || range->first.is_v4() != range->second.is_v4() ||
        !less_or_equal(range->first, range->second)) {
      ++out.skipped;
      continue;
    }
    // A fixed name replaces the original, so no colon or comma from it reaches the saved file, and
    // the addresses come out in plain spelling.
    out.text += fmt::format("tov:{}-{}\n", range->first.to_string(), range->second.to_string());
    ++out.ranges;
  }
  return out;
}

std::optional<std::string> gunzip(std::string_view bytes) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  std::array<char, 65536> buffer;
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = buffer.size();
    result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - stream.avail_out;
    // Past the limit the output is dropped but unpacking goes on, so the end of the stream is
    // still reached and the first 256 MiB are returned.
    if (out.size() < k_max_list)
      out.append(buffer.data(), std::min(produced, k_max_list - out.size()));
    if (result == Z_BUF_ERROR && stream.avail_in == 0)
      break;
  }
  inflateEnd(&stream);
  // A stream that breaks off or is damaged gives nothing, rather than the part unpacked so far.
  if (result != Z_STREAM_END)
    return std::nullopt;
  return out;
}

// The arguments are taken by value because the coroutine can go on after the caller's own objects
// are gone.
Task<void> refresh_blocklist(download::EngineContextRef context, std::filesystem::path folder,
                             url::Url source, std::string source_text,
                             std::shared_ptr<std::atomic<bool>> busy, download::EngineSettings settings) {
  const auto logger = log::logger("tolvane::torrents");
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::filesystem::path raw = folder / "blocklist.download";
  const std::filesystem::path state_file = state::state_path(raw);
  // A run that was stopped (the program ended) left its download: it goes
  // on when it was of the same address.
  std::optional<download::JobHandle> job;
  if (auto stored = state::read_resume_state(state_file);
      stored && stored->url.serialize() == source.serialize())
    if (auto resumed = download::resume_job(context, state_file, {}, settings))
      job = std::move(*resumed);
  if (!job) {
    // Leftovers of another address, or ones that could not be resumed, go before a new download
    // takes the same name.
    remove_download(folder);
    job = download::start_to_file(context, std::move(source), raw, settings);
  }
  const download::JobOutcome outcome = co_await download::wait_job(std::move(*job));
  std::optional<std::string> bytes;
  if (!outcome) {
    logger->warn("blocklist: {}", outcome.error().message());
  } else {
    std::ifstream in(raw, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    if (in)
      bytes = std::move(read).str();
    // The two leading gzip bytes decide, not the address or its file extension, so plain lists
    // pass through unchanged.
    if (bytes && bytes->size() >= 2 && bytes->starts_with("\x1f\x8b"))
      bytes = gunzip(*bytes);
    const ConvertedList list = bytes ? convert_blocklist(*bytes) : ConvertedList{};
    // Also reached when reading or unpacking failed, as the list is then empty. An error page
    // served in place of a list ends here too.
    if (list.ranges == 0) {
      logger->warn("blocklist: {} is not a list TOV can read", source_text);
    } else if (i18n::save_atomic(folder / "blocklist.p2p", list.text)) {
      (void)i18n::save_atomic(folder / "blocklist.source", source_text);
      logger->info("blocklist: {} ranges ({} lines skipped)", list.ranges, list.skipped);
    }
  }
  // Done after a failed download as well, so the next refresh begins anew; only a run that never
  // got this far leaves something to resume.
  remove_download(folder);
  // Cleared after the files are gone, so a refresh that waits for the flag does not have its
  // download deleted by this one.
  busy->store(false);
}

} // namespace tov::torrent
