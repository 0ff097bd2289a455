// The channel's request line as the server reads it: bytes fed to the line
// reader in pieces (their sizes from the first byte) must end as when fed
// whole, a line never holds its line feed or passes the limit, the token
// check of the first bytes is what the line starts with, and a line
// taken as a request writes back to a line that reads as the same request.

#include <algorithm>
#include <string>

#include "fuzz_check.hpp"
#include "ipc/envelope.hpp"
#include "ipc/line_reader.hpp"

namespace {

using tov::ipc::LineReader;

// A small limit, so that inputs reach it.
constexpr std::size_t k_limit = 512;
const std::string k_token(64, 'a');

LineReader read_whole(std::string_view bytes) {
  LineReader reader(k_limit);
  reader.feed(bytes);
  reader.end();
  return reader;
}

LineReader read_in_pieces(std::string_view bytes, std::uint8_t step) {
  LineReader reader(k_limit);
  const std::size_t piece = static_cast<std::size_t>(step % 17) + 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    reader.feed(bytes.substr(at, piece));
  reader.end();
  return reader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view bytes = tov::fuzz::text_of(data + 1, size - 1);
  LineReader whole = read_whole(bytes);
  LineReader pieces = read_in_pieces(bytes, data[0]);
  FUZZ_CHECK(whole.state() == pieces.state());
  FUZZ_CHECK(whole.bytes() == pieces.bytes());
  if (whole.state() == LineReader::State::too_large) {
    FUZZ_CHECK(std::min(bytes.find('\n'), bytes.size()) > k_limit);
    return 0;
  }
  FUZZ_CHECK(whole.state() == LineReader::State::line);
  const std::string& line = whole.bytes();
  FUZZ_CHECK(line.size() <= k_limit);
  FUZZ_CHECK(line.find('\n') == std::string::npos);
  FUZZ_CHECK(bytes.starts_with(line));

  auto start = tov::ipc::token_start(line, k_token);
  auto screened = tov::ipc::screen_line(line, k_token);
  FUZZ_CHECK(screened.envelope.has_value() == (screened.verdict == tov::ipc::Verdict::request));
  // The token check of the first bytes takes every line that starts so, and
  // only lines that hold the token.
  const bool starts_right = line.starts_with("{\"token\":\"" + k_token + "\"");
  if (starts_right)
    FUZZ_CHECK(start == tov::ipc::TokenStart::matches);
  if (start == tov::ipc::TokenStart::matches)
    FUZZ_CHECK(line.find("\"" + k_token + "\"") != std::string::npos);
  if (starts_right)
    FUZZ_CHECK(screened.verdict != tov::ipc::Verdict::denied || !tov::ipc::read_request_line(line));
  if (screened.verdict == tov::ipc::Verdict::request) {
    auto written = tov::ipc::write_request_line(k_token, *screened.envelope);
    FUZZ_CHECK(written.has_value());
    FUZZ_CHECK(tov::ipc::token_start(*written, k_token) == tov::ipc::TokenStart::matches);
    std::string again = written->substr(0, written->size() - 1);
    auto reread = tov::ipc::screen_line(again, k_token);
    FUZZ_CHECK(reread.verdict == tov::ipc::Verdict::request);
    FUZZ_CHECK(*reread.envelope == *screened.envelope);
  }
  return 0;
}
