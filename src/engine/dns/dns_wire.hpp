#pragma once
// Private to engine/dns: only its own files include this header.
// DNS messages on the wire: address queries (A, AAAA) and the answers to
// them, read with the alias (CNAME) chain followed from the asked name.
// Answers are outside input: every message is checked to be the answer to
// the question asked before anything in it is used.
//
// Threads: pure functions; any thread.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace tov::dns::wire {

enum class RecordType : std::uint16_t { A = 1, AAAA = 28 };

// Response codes the resolver tells apart; others keep their number.
enum class Rcode : std::uint8_t {
  NoError = 0,
  FormErr = 1,
  ServFail = 2,
  NXDomain = 3,
  NotImp = 4,
  Refused = 5,
};

struct Query {
  std::uint16_t id = 0;
  std::string name; // absolute, with its final dot
  RecordType type = RecordType::A;
  std::vector<std::uint8_t> bytes; // without the TCP length prefix
};

// Whether `host` can be asked at all: letters, digits, hyphens and
// underscores in dot-separated labels of 1 to 63 bytes, 253 at most in all,
// one final dot allowed. Anything else (spaces, escapes, empty labels) would
// ask for some other name than the one given.
bool valid_host_name(std::string_view host);

// A recursive query (RD set) for `name`'s records of `type`.
std::expected<Query, std::string> make_query(std::string_view name, RecordType type, std::uint16_t id);

struct Answer {
  std::uint16_t id = 0;
  std::uint8_t rcode = 0;
  bool truncated = false;
  // The records of the asked type owned by the end of the alias chain, in
  // answer order.
  std::vector<boost::asio::ip::address> addresses;
  // Where the alias chain ended: the asked name when there was no alias.
  std::string final_name;
  bool aliased = false;
  // The smallest time to live of the records used; 0 when none was.
  std::uint32_t ttl = 0;
};

// Reads the answer to `query`: fails when the bytes are not a well-formed
// response with the query's id and question. Records for other names are
// ignored; alias chains longer than 16 or looping are cut where they repeat.
std::expected<Answer, std::string> read_answer(std::span<const std::uint8_t> bytes, const Query& query);

// "SERVFAIL", "REFUSED", ... or "RCODE 11".
std::string rcode_name(std::uint8_t rcode);

} // namespace tov::dns::wire
