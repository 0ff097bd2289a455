// FTP control-connection bytes: the reply reader, and the readers of what
// replies hold (FEAT's features, 227 and 229 ports, MDTM time stamps and
// the times kept of them).
//
// The first byte picks how the rest arrives: all at once, or in pieces of
// varying size. The reader must cut the same replies either way, each a
// whole number of lines starting with its code, within the limits, taken in
// order from the start of the bytes.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/ftp/ftp_features.hpp"
#include "engine/ftp/ftp_reply.hpp"
#include "engine/ftp/ftp_session.hpp"
#include "fuzz_check.hpp"

namespace {

using tov::ftp::ClientError;
using tov::ftp::Reply;
using tov::ftp::ReplyReader;

struct Cut {
  std::vector<Reply> replies;
  std::optional<ClientError> error;
  friend bool operator==(const Cut&, const Cut&) = default;
};

// Takes every complete reply; false once the reader has failed.
bool drain(ReplyReader& reader, Cut& cut) {
  while (true) {
    std::optional<ClientError> error;
    auto reply = reader.next(error);
    if (error) {
      FUZZ_CHECK(!reply);
      cut.error = std::move(error);
      return false;
    }
    if (!reply)
      return true;
    cut.replies.push_back(std::move(*reply));
  }
}

Cut cut_whole(std::string_view bytes) {
  ReplyReader reader;
  reader.feed(bytes);
  Cut cut;
  drain(reader, cut);
  return cut;
}

Cut cut_in_pieces(std::string_view bytes, unsigned seed) {
  ReplyReader reader;
  Cut cut;
  std::size_t at = 0;
  while (at < bytes.size()) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + (seed >> 16) % 97);
    reader.feed(bytes.substr(at, piece));
    at += piece;
    if (!drain(reader, cut))
      break;
  }
  return cut;
}

void check_reply(const Reply& reply) {
  using namespace tov::ftp;
  FUZZ_CHECK(reply.code <= 999);
  FUZZ_CHECK(reply.text.size() <= k_reply_limit && reply.text.ends_with('\n'));
  FUZZ_CHECK(fmt::format("{:03}", reply.code) == std::string_view(reply.text).substr(0, 3));

  (void)has_rest_stream(parse_features(reply.text));
  if (auto port = passive_port(reply.text))
    FUZZ_CHECK(*port != 0);
  if (auto port = extended_passive_port(reply.text))
    FUZZ_CHECK(*port != 0);
}

// A time stamp that reads must be the date and time it says.
void check_stamp(std::string_view stamp) {
  using namespace std::chrono;
  auto time = tov::ftp::parse_mdtm(stamp);
  if (!time)
    return;
  if (auto kept = tov::ftp::kept_modified(*time))
    FUZZ_CHECK(*kept == *time);
  const auto day = floor<days>(*time);
  const year_month_day date(day);
  const hh_mm_ss clock(*time - day);
  const std::string written =
      fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  FUZZ_CHECK(stamp.substr(0, 14) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view bytes = tov::fuzz::text_of(data + 1, size - 1);
  const Cut whole = cut_whole(bytes);
  FUZZ_CHECK(cut_in_pieces(bytes, data[0]) == whole);

  std::size_t at = 0;
  for (const Reply& reply : whole.replies) {
    FUZZ_CHECK(bytes.substr(at, reply.text.size()) == reply.text);
    at += reply.text.size();
    check_reply(reply);
  }
  check_stamp(bytes);
  return 0;
}
