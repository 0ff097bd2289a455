/*
 * Writes address queries and reads their answers with ldns, whose C objects are held in owning
 * pointers. make_query checks the name and returns the message together with the id, name and type
 * that read_answer later compares. read_answer parses the bytes, rejects what does not fit the
 * query, follows the aliases and then collects the addresses at the end of the chain. The record
 * pointers it uses on the way belong to the parsed packet and are valid only while that lives.
 */
#include "engine/dns/dns_wire.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <ldns/ldns.h>

namespace tov::dns::wire {

namespace {

constexpr int k_max_aliases = 16;
constexpr std::size_t k_header_size = 12;
// The header's ARCOUNT field, big-endian.
constexpr std::size_t k_additional_count = 10;

struct PacketFree {
  void operator()(ldns_pkt* packet) const { ldns_pkt_free(packet); }
};
using Packet = std::unique_ptr<ldns_pkt, PacketFree>;

// The deep variant frees the name's bytes as well as the structure around them.
struct RdfFree {
  void operator()(ldns_rdf* rdf) const { ldns_rdf_deep_free(rdf); }
};
using Rdf = std::unique_ptr<ldns_rdf, RdfFree>;

// ldns allocates the text with malloc, so it is copied and released with free; a failed conversion
// gives an empty string.
std::string dname_text(const ldns_rdf* name) {
  char* text = ldns_rdf2str(name);
  if (text == nullptr)
    return {};
  std::string out(text);
  std::free(text);
  return out;
}

// Explicit ASCII ranges keep the result independent of the locale, which isalnum would not.
bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Gives the first match, still owned by the list, or null. ldns compares names without regard to
// letter case, so a server may answer in another spelling.
const ldns_rr* find_record(const ldns_rr_list* records, const ldns_rdf* owner, ldns_rr_type type) {
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(records); ++i) {
    const ldns_rr* rr = ldns_rr_list_rr(records, i);
    if (ldns_rr_get_type(rr) == type && ldns_rr_get_class(rr) == LDNS_RR_CLASS_IN &&
        ldns_dname_compare(ldns_rr_owner(rr), owner) == 0)
      return rr;
  }
  return nullptr;
}

} // namespace

// Counts the length of the current label and resets it at each dot. "a..b" fails at the second
// dot, where the count is 0; "." fails because nothing is left once the final dot is removed.
bool valid_host_name(std::string_view host) {
  if (!host.empty() && host.back() == '.')
    host.remove_suffix(1);
  if (host.empty() || host.size() > 253)
    return false;
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      if (label == 0)
        return false;
      label = 0;
      continue;
    }
    // The count rises only for an allowed character, so the 64th one in a label is refused.
    if (!is_label_char(c) || ++label > 63)
      return false;
  }
  // Catches a dot left at the end: "a.." loses one dot, and the remaining "a." ends with an empty
  // label.
  return label > 0;
}

std::expected<Query, std::string> make_query(std::string_view name, RecordType type, std::uint16_t id) {
  if (!valid_host_name(name))
    return std::unexpected(fmt::format("{} is not a name DNS can look up", name));
  Query query;
  query.id = id;
  query.type = type;
  query.name = std::string(name);
  // Both "example.com" and "example.com." become "example.com.", the form read_answer starts from.
  if (query.name.back() != '.')
    query.name += '.';

  ldns_rdf* owner = ldns_dname_new_frm_str(query.name.c_str());
  if (owner == nullptr)
    return std::unexpected(fmt::format("{} is not a name DNS can look up", name));
  // The packet takes the owner name.
  Packet packet(ldns_pkt_query_new(owner, static_cast<ldns_rr_type>(type), LDNS_RR_CLASS_IN, LDNS_RD));
  if (!packet)
    return std::unexpected(std::string("out of memory"));
  ldns_pkt_set_id(packet.get(), id);
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  if (ldns_pkt2wire(&bytes, packet.get(), &size) != LDNS_STATUS_OK || bytes == nullptr)
    return std::unexpected(std::string("the query could not be written"));
  // The wire bytes were allocated by ldns with malloc; they are copied before being freed.
  query.bytes.assign(bytes, bytes + size);
  std::free(bytes);
  return query;
}

std::expected<Answer, std::string> read_answer(std::span<const std::uint8_t> bytes, const Query& query) {
  // NOTE: ldns keeps only the last TSIG record of an additional section and
  // leaks the others, so a server could make every answer leak. Nothing in
  // that section is used here: ldns is told there is none.
  std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
  // Shorter input has no such field to overwrite; it goes to ldns unchanged and fails there as
  // malformed.
  if (message.size() >= k_header_size) {
    message[k_additional_count] = 0;
    message[k_additional_count + 1] = 0;
  }
  ldns_pkt* raw = nullptr;
  ldns_status status = ldns_wire2pkt(&raw, message.data(), message.size());
  // Owned before the status is looked at, so the early returns below free the packet too.
  Packet packet(raw);
  if (status != LDNS_STATUS_OK || !packet)
    return std::unexpected(
        fmt::format("the server sent a malformed answer ({})", ldns_get_errorstr_by_id(status)));
  if (!ldns_pkt_qr(packet.get()) || ldns_pkt_get_opcode(packet.get()) != LDNS_PACKET_QUERY)
    return std::unexpected(std::string("the server sent something other than an answer"));
  if (ldns_pkt_id(packet.get()) != query.id)
    return std::unexpected(std::string("the server answered another query"));

  Answer answer;
  answer.id = query.id;
  answer.rcode = static_cast<std::uint8_t>(ldns_pkt_get_rcode(packet.get()));
  answer.truncated = ldns_pkt_tc(packet.get());
  // Stands unless an alias is followed below.
  answer.final_name = query.name;

  Rdf asked(ldns_dname_new_frm_str(query.name.c_str()));
  if (!asked)
    return std::unexpected(std::string("out of memory"));
  const ldns_rr_list* questions = ldns_pkt_question(packet.get());
  if (ldns_rr_list_rr_count(questions) == 0) {
    // Servers that refuse a query may leave the question out; an answer with
    // records must say what it answers.
    if (answer.rcode == static_cast<std::uint8_t>(Rcode::NoError) ||
        answer.rcode == static_cast<std::uint8_t>(Rcode::NXDomain))
      return std::unexpected(std::string("the server answered without the question"));
    // A refusal without its question, such as REFUSED, is returned with its code, no addresses and
    // a ttl of 0.
    return answer;
  }
  const ldns_rr* question = ldns_rr_list_rr(questions, 0);
  // The id alone has 16 bits and could match by chance, so name, type and class must agree as
  // well.
  if (ldns_rr_list_rr_count(questions) != 1 ||
      ldns_dname_compare(ldns_rr_owner(question), asked.get()) != 0 ||
      ldns_rr_get_type(question) != static_cast<ldns_rr_type>(query.type) ||
      ldns_rr_get_class(question) != LDNS_RR_CLASS_IN)
    return std::unexpected(std::string("the server answered another question"));

  const ldns_rr_list* records = ldns_pkt_answer(packet.get());
  // Starts at the maximum so that the first record used lowers it; the same value at the end means
  // that no record did.
  std::uint32_t ttl = UINT32_MAX;
  const ldns_rdf* current = asked.get();
  // Each hop searches the whole list again, so the order of the records does not matter. The limit
  // of 16 also ends a chain that leads back to itself.
  for (int hop = 0; hop < k_max_aliases; ++hop) {
    const ldns_rr* alias = find_record(records, current, LDNS_RR_TYPE_CNAME);
    if (alias == nullptr || ldns_rr_rd_count(alias) != 1 ||
        ldns_rdf_get_type(ldns_rr_rdf(alias, 0)) != LDNS_RDF_TYPE_DNAME)
      break;
    // An answer lasts only as long as its shortest-lived link: an alias with 300 seconds leading
    // to an address with 60 gives 60.
    ttl = std::min(ttl, ldns_rr_ttl(alias));
    current = ldns_rr_rdf(alias, 0);
    answer.aliased = true;
  }
  if (answer.aliased)
    answer.final_name = dname_text(current);

  std::size_t width = query.type == RecordType::A ? 4 : 16;
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(records); ++i) {
    const ldns_rr* rr = ldns_rr_list_rr(records, i);
    // Only records owned by the end of the chain count; an address listed for the asked name is
    // ignored once an alias has led elsewhere.
    if (ldns_rr_get_type(rr) != static_cast<ldns_rr_type>(query.type) ||
        ldns_rr_get_class(rr) != LDNS_RR_CLASS_IN || ldns_dname_compare(ldns_rr_owner(rr), current) != 0 ||
        ldns_rr_rd_count(rr) != 1)
      continue;
    const ldns_rdf* data = ldns_rr_rdf(rr, 0);
    // The copies below read a fixed 4 or 16 bytes, so data of another size must be skipped first.
    if (ldns_rdf_size(data) != width)
      continue;
    const std::uint8_t* raw_address = ldns_rdf_data(data);
    if (query.type == RecordType::A) {
      boost::asio::ip::address_v4::bytes_type v4;
      std::copy(raw_address, raw_address + 4, v4.begin());
      answer.addresses.emplace_back(boost::asio::ip::address_v4(v4));
    } else {
      boost::asio::ip::address_v6::bytes_type v6;
      std::copy(raw_address, raw_address + 16, v6.begin());
      answer.addresses.emplace_back(boost::asio::ip::address_v6(v6));
    }
    ttl = std::min(ttl, ldns_rr_ttl(rr));
  }
  // An alias without an address still counts as used, so its time to live is returned with an
  // empty address list.
  answer.ttl = ttl == UINT32_MAX ? 0 : ttl;
  return answer;
}

std::string rcode_name(std::uint8_t rcode) {
  switch (rcode) {
  case 0:
    return "NOERROR";
  case 1:
    return "FORMERR";
  case 2:
    return "SERVFAIL";
  case 3:
    return "NXDOMAIN";
  case 4:
    return "NOTIMP";
  case 5:
    return "REFUSED";
  default:
    return fmt::format("RCODE {}", rcode);
  }
}

} // namespace tov::dns::wire
