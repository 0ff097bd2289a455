/*
 * Converts a DumpData to and from the dump file's bytes and finds memory inside a loaded dump.
 * serialize_dump fills one Writer per record and write_record puts the head before it; parse_dump
 * mirrors this with a Reader over the file and a second one over each record's body. Fields carry
 * no names or types, so the writing and the reading order must change together.
 */
#include "crash/dump.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "platform/files.hpp"

namespace tov::crash {
namespace {

constexpr std::string_view magic = "TOVDUMP1";

enum Tag : std::uint32_t { tag_process = 1, tag_thread = 2, tag_memory = 3, tag_module = 4, tag_maps = 5 };

// Little-endian writer and reader of fixed-size fields and length-prefixed
// texts.
struct Writer {
  std::string out;
  // The width comes from the argument's type, so the type of a DumpData field is part of the
  // format. A signed value is sign-extended and then cut to its own bytes: an int32 of -6 is
  // written as fa ff ff ff, and get casts it back.
  template <class T> void put(T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
      out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff));
  }
  void text(std::string_view value) {
    put<std::uint64_t>(value.size());
    out.append(value);
  }
};

// A failed read clears ok and yields zero or an empty text. Nothing sets ok again, so a caller can
// read a run of fields and test it once at the end.
struct Reader {
  std::string_view in;
  bool ok = true;
  template <class T> T get() {
    if (in.size() < sizeof(T)) {
      ok = false;
      return T{};
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      value |= std::uint64_t(static_cast<std::uint8_t>(in[i])) << (8 * i);
    in.remove_prefix(sizeof(T));
    return static_cast<T>(value);
  }
  std::string text() {
    auto size = get<std::uint64_t>();
    if (!ok || size > in.size()) {
      ok = false;
      return {};
    }
    std::string value(in.substr(0, size));
    in.remove_prefix(size);
    return value;
  }
};

void write_record(std::string& out, Tag tag, const Writer& body) {
  Writer head;
  head.put<std::uint32_t>(tag);
  head.put<std::uint32_t>(0);
  head.put<std::uint64_t>(body.out.size());
  out += head.out;
  out += body.out;
}

} // namespace

std::string serialize_dump(const DumpData& dump) {
  std::string out(magic);
  // The fixed fields take 28 bytes and a text takes 8 plus its length, so an os_version of "6.1"
  // gives a body of 39 bytes and, with the 16-byte head, a record of 55.
  Writer process;
  process.put(dump.pid);
  process.put(dump.crashed_thread);
  process.put(dump.code);
  process.put(dump.signal_code);
  process.put(dump.fault_address);
  process.put(dump.cpu_count);
  process.text(dump.os_version);
  write_record(out, tag_process, process);
  for (const auto& thread : dump.threads) {
    Writer body;
    body.put(thread.id);
    body.text(thread.name);
    for (auto value : thread.registers)
      body.put(value);
    write_record(out, tag_thread, body);
  }
  for (const auto& module : dump.modules) {
    Writer body;
    body.put(module.start);
    body.put(module.end);
    body.text(module.path);
    body.text(module.build_id);
    write_record(out, tag_module, body);
  }
  Writer maps;
  maps.text(dump.maps);
  write_record(out, tag_maps, maps);
  for (const auto& block : dump.memory) {
    Writer body;
    body.put(block.address);
    body.text(block.bytes);
    write_record(out, tag_memory, body);
  }
  return out;
}

std::optional<DumpData> parse_dump(std::string_view bytes) {
  if (!bytes.starts_with(magic))
    return std::nullopt;
  Reader file{bytes.substr(magic.size())};
  DumpData dump;
  bool has_process = false;
  while (file.ok && !file.in.empty()) {
    auto tag = file.get<std::uint32_t>();
    file.get<std::uint32_t>();
    auto size = file.get<std::uint64_t>();
    if (!file.ok || size > file.in.size())
      return std::nullopt;
    Reader body{file.in.substr(0, size)};
    // The file moves on by the stated length whatever the body's reader consumes. That is what
    // lets an unknown tag be skipped, and bytes after the known fields of a body be ignored.
    file.in.remove_prefix(size);
    switch (tag) {
    case tag_process:
      dump.pid = body.get<std::uint32_t>();
      dump.crashed_thread = body.get<std::uint32_t>();
      dump.code = body.get<std::uint32_t>();
      dump.signal_code = body.get<std::int32_t>();
      dump.fault_address = body.get<std::uint64_t>();
      dump.cpu_count = body.get<std::uint32_t>();
      dump.os_version = body.text();
      has_process = true;
      break;
    case tag_thread: {
      DumpThread thread;
      thread.id = body.get<std::uint32_t>();
      thread.name = body.text();
      for (auto& value : thread.registers)
        value = body.get<std::uint64_t>();
      dump.threads.push_back(std::move(thread));
      break;
    }
    case tag_module: {
      DumpModule module;
      module.start = body.get<std::uint64_t>();
      module.end = body.get<std::uint64_t>();
      module.path = body.text();
      module.build_id = body.text();
      dump.modules.push_back(std::move(module));
      break;
    }
    case tag_maps:
      dump.maps = body.text();
      break;
    case tag_memory: {
      DumpMemory block;
      block.address = body.get<std::uint64_t>();
      block.bytes = body.text();
      dump.memory.push_back(std::move(block));
      break;
    }
    default: // a later version's record: skipped
      break;
    }
    if (!body.ok)
      return std::nullopt;
  }
  // A file of nothing but the magic never enters the loop and is refused here for want of a
  // process record.
  if (!file.ok || !has_process)
    return std::nullopt;
  return dump;
}

Result<DumpData> read_dump(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected(Error::from_errno("open"));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto dump = parse_dump(bytes);
  if (!dump)
    return std::unexpected(Error(fmt::format("{} is not a readable crash dump", path.string())));
  return std::move(*dump);
}

bool write_whole(int fd, std::string_view bytes) {
  auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return platform::write_at(platform::FileCalls::system(), fd, 0, data).has_value();
}

// The view points into dump.memory, so it holds only while the dump lives unchanged. Blocks are
// not joined: the range must lie within a single one.
std::optional<std::string_view> dump_memory_at(const DumpData& dump, std::uint64_t address,
                                               std::size_t size) {
  for (const auto& block : dump.memory) {
    if (address < block.address)
      continue;
    std::uint64_t offset = address - block.address;
    // Comparing what is left of the block with size avoids adding address and size, which could
    // wrap. For a block of 16 bytes at 0x1000, address 0x1008 with size 8 fits (16 - 8 = 8) and
    // size 9 does not.
    if (offset > block.bytes.size() || block.bytes.size() - offset < size)
      continue;
    return std::string_view(block.bytes).substr(offset, size);
  }
  return std::nullopt;
}

} // namespace tov::crash
