// DNS answers to an A and an AAAA query for one name. The query's id is the
// answer's own, so that every input gets past the id check into the rest of
// the reading. An answer read must be the query's: its id, addresses of the
// asked family only, the asked name unless an alias was followed.

#include <span>

#include "engine/dns/dns_wire.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace tov::dns::wire;

void check_answer(std::span<const std::uint8_t> bytes, RecordType type, std::uint16_t id) {
  static const Query a = *make_query("files.example.com", RecordType::A, 0);
  static const Query aaaa = *make_query("files.example.com", RecordType::AAAA, 0);
  Query query = type == RecordType::A ? a : aaaa;
  query.id = id;
  query.bytes[0] = static_cast<std::uint8_t>(id >> 8);
  query.bytes[1] = static_cast<std::uint8_t>(id);

  auto answer = read_answer(bytes, query);
  if (!answer) {
    FUZZ_CHECK(!answer.error().empty());
    return;
  }
  FUZZ_CHECK(answer->id == id);
  FUZZ_CHECK(!answer->final_name.empty() && answer->final_name.ends_with('.'));
  if (!answer->aliased)
    FUZZ_CHECK(answer->final_name == query.name);
  for (const auto& address : answer->addresses)
    FUZZ_CHECK(type == RecordType::A ? address.is_v4() : address.is_v6());
  if (answer->addresses.empty() && !answer->aliased)
    FUZZ_CHECK(answer->ttl == 0);
  (void)rcode_name(answer->rcode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::uint16_t id = size >= 2 ? static_cast<std::uint16_t>(data[0] << 8 | data[1]) : 0;
  check_answer(bytes, RecordType::A, id);
  check_answer(bytes, RecordType::AAAA, id);
  return 0;
}
