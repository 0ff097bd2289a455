/*
 * Turns messages into bytes and back for a file descriptor: a type byte, a four-byte payload
 * length, lowest byte first, then the payload. write_message and read_message move one whole
 * message and block as the descriptor does, while take cuts messages from a buffer its caller
 * fills. encode and decode_start lay out the Start payload and must agree on field order and
 * widths.
 */
#include "engine/pac/pac_channel.hpp"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace tov::pac::channel {

namespace {

// Shifts, not a memory copy, so the layout does not depend on the machine's byte order: 300
// becomes 2C 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// Reads fields off the front of a payload it only borrows, so the payload must outlive it.
class Reader {
public:
  explicit Reader(std::string_view data) : data_(data) {}

  std::optional<std::uint64_t> number(int bytes) {
    if (data_.size() < static_cast<std::size_t>(bytes))
      return std::nullopt;
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
      value = (value << 8) | static_cast<unsigned char>(data_[static_cast<std::size_t>(i)]);
    data_.remove_prefix(static_cast<std::size_t>(bytes));
    return value;
  }

  std::optional<std::string> text() {
    auto length = number(4);
    // The length is already taken off, so it is compared with the bytes that really remain.
    if (!length || data_.size() < *length)
      return std::nullopt;
    std::string out(data_.substr(0, *length));
    data_.remove_prefix(*length);
    return out;
  }

  bool done() const { return data_.empty(); }

private:
  std::string_view data_;
};

// Needs all five bytes of the head; index 0 is the type, so the length starts at 1.
std::uint32_t length_at(std::string_view head) {
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i)
    length = (length << 8) | static_cast<unsigned char>(head[1 + static_cast<std::size_t>(i)]);
  return length;
}

bool read_exactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR)
      continue;
    // End of stream counts as failure, even part-way through. A size of 0 never gets here, so
    // empty payloads succeed.
    if (got <= 0)
      return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

} // namespace

std::string encode(const Start& start) {
  std::string out;
  put_u64(out, start.heap_bytes);
  // The flag tells a clock set to 0 from no clock; the eight bytes that follow are written either
  // way.
  out += start.now_ms ? '\1' : '\0';
  put_u64(out, static_cast<std::uint64_t>(start.now_ms.value_or(0)));
  put_text(out, start.url);
  put_text(out, start.host);
  put_text(out, start.script);
  return out;
}

std::optional<Start> decode_start(std::string_view payload) {
  Reader reader(payload);
  Start start;
  auto heap = reader.number(8);
  auto has_now = reader.number(1);
  auto now = reader.number(8);
  auto url = reader.text();
  auto host = reader.text();
  auto script = reader.text();
  // Checked together after all reads: a failed text may have used up its length, so later fields
  // can be misread. Leftover bytes also refuse the payload.
  if (!heap || !has_now || !now || !url || !host || !script || !reader.done())
    return std::nullopt;
  start.heap_bytes = *heap;
  if (*has_now)
    start.now_ms = static_cast<std::int64_t>(*now);
  start.url = std::move(*url);
  start.host = std::move(*host);
  start.script = std::move(*script);
  return start;
}

std::string frame(char type, std::string_view payload) {
  std::string out;
  out.reserve(5 + payload.size());
  out += type;
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  out += payload;
  return out;
}

// None with `too_long` false means more bytes are needed, and the buffer stays as it was. A 3-byte
// payload is taken once 8 bytes are there.
std::optional<Message> take(std::string& buffer, bool& too_long) {
  too_long = false;
  if (buffer.size() < 5)
    return std::nullopt;
  std::uint32_t length = length_at(buffer);
  // Judged from the head alone, before waiting for a payload of that size.
  if (length > k_max_payload) {
    too_long = true;
    return std::nullopt;
  }
  if (buffer.size() < 5 + static_cast<std::size_t>(length))
    return std::nullopt;
  Message message{buffer[0], buffer.substr(5, length)};
  buffer.erase(0, 5 + static_cast<std::size_t>(length));
  return message;
}

bool write_message(int fd, char type, std::string_view payload) {
  std::string bytes = frame(type, payload);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE. A short send
    // loops on with the rest.
    ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    // send works on sockets only; a pipe, for instance, is written with write.
    if (sent < 0 && errno == ENOTSOCK)
      sent = ::write(fd, rest.data(), rest.size());
    if (sent <= 0)
      return false;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::optional<Message> read_message(int fd) {
  char head[5];
  if (!read_exactly(fd, head, sizeof head))
    return std::nullopt;
  std::uint32_t length = length_at(std::string_view(head, sizeof head));
  // Checked before the string of that length is allocated. The head is consumed by now, so after a
  // refusal the descriptor no longer stands at the start of a message.
  if (length > k_max_payload)
    return std::nullopt;
  Message message{head[0], std::string(length, '\0')};
  if (!read_exactly(fd, message.payload.data(), length))
    return std::nullopt;
  return message;
}

} // namespace tov::pac::channel
