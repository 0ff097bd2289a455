// Native-messaging input as the browser writes it to the host: frames read
// one after the other until the input ends or breaks. Every frame read is at
// most the host's limit, the lengths read add up to no more than the input,
// each body reads as a message or as its fault, and a frame written back
// reads back to the same body.

#include <cstring>
#include <string>
#include <variant>

#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_check.hpp"
#include "nmhost/framing.hpp"
#include "nmhost/message.hpp"

namespace {

// A descriptor that reads `bytes` and then ends, as a pipe closed by the
// browser does.
int file_of(std::string_view bytes) {
  int fd = ::memfd_create("frames", 0);
  FUZZ_CHECK(fd >= 0);
  for (std::string_view left = bytes; !left.empty();) {
    ssize_t n = ::write(fd, left.data(), left.size());
    FUZZ_CHECK(n > 0);
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

void check_round_trip(const std::string& body) {
  int fd = ::memfd_create("again", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(tov::nmhost::write_frame(fd, body).has_value());
  FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  auto again = tov::nmhost::read_frame(fd);
  FUZZ_CHECK(again.has_value());
  auto* frame = std::get_if<tov::nmhost::Frame>(&*again);
  FUZZ_CHECK(frame && frame->body == body);
  auto end = tov::nmhost::read_frame(fd);
  FUZZ_CHECK(end.has_value() && std::holds_alternative<tov::nmhost::InputEnd>(*end));
  ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = file_of(tov::fuzz::text_of(data, size));
  std::size_t taken = 0;
  for (;;) {
    auto incoming = tov::nmhost::read_frame(fd);
    if (!incoming)
      break; // the input ended inside a body: the host stops there
    if (std::holds_alternative<tov::nmhost::InputEnd>(*incoming))
      break;
    if (auto* large = std::get_if<tov::nmhost::TooLarge>(&*incoming)) {
      FUZZ_CHECK(large->length > tov::nmhost::k_max_message);
      break; // dropped whole, maybe up to the end of the input
    }
    const auto& body = std::get<tov::nmhost::Frame>(*incoming).body;
    FUZZ_CHECK(body.size() <= tov::nmhost::k_max_message);
    taken += 4 + body.size();
    FUZZ_CHECK(taken <= size);
    auto message = tov::nmhost::read_message(body);
    FUZZ_CHECK(message.has_value() || !message.error().empty());
    check_round_trip(body);
  }
  ::close(fd);
  return 0;
}
