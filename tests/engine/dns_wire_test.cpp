/*
 * Checks how DNS queries are encoded and answers decoded, on messages built byte by byte in
 * memory, with no server involved. The helpers write big-endian fields and length-prefixed names
 * without calling the code under test, so a mistake there is not mirrored in the expected bytes.
 * response() joins them into a whole message, which the tests pass to read_answer together with a
 * query from query_for. The two must agree in id, name and type, so the responses repeat
 * query_for's default id 0x1234 unless a mismatch is the point. Some tests then patch header
 * counts by byte offset, which relies on the fixed 12-byte header.
 */
#include "engine/dns/dns_wire.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tov::dns::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;
using boost::asio::ip::make_address;

// High byte first, as DNS wants it. Only the low 16 bits survive the casts, so wider values must
// be split by the caller.
void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

// "a.test" becomes 1 'a' 4 't' 'e' 's' 't' 0. A trailing dot changes nothing, and an empty name
// gives just the root's zero byte. Label lengths are not checked here: keep them within 63 bytes.
void put_name(Bytes& out, const std::string& name) {
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t dot = name.find('.', start);
    // The last label has no dot after it; taking the end of the string instead puts start past the
    // end, which stops the loop.
    if (dot == std::string::npos)
      dot = name.size();
    out.push_back(static_cast<std::uint8_t>(dot - start));
    out.insert(out.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(dot));
    start = dot + 1;
  }
  out.push_back(0);
}

// The type is a bare wire number and the data is raw, so a test can write any record. The class is
// not kept: response() gives every record class IN.
struct Record {
  std::string owner;
  std::uint16_t type;
  std::uint32_t ttl;
  Bytes data; // for CNAME: the target name, encoded
};

// Type 1 is A. The address should have four bytes; response() writes whatever length it finds.
Record a(std::string owner, std::initializer_list<std::uint8_t> ip, std::uint32_t ttl = 300) {
  return {std::move(owner), 1, ttl, Bytes(ip)};
}
// Type 5 is CNAME.
Record cname(std::string owner, const std::string& target, std::uint32_t ttl = 300) {
  Bytes data;
  put_name(data, target);
  return {std::move(owner), 5, ttl, data};
}

// A response as a server would write it (no name compression).
Bytes response(std::uint16_t id, const std::string& qname, std::uint16_t qtype, std::vector<Record> answers,
               unsigned rcode = 0, bool qr = true, bool tc = false) {
  Bytes out;
  put16(out, id);
  // QR, TC, RD and RA, with the rcode in the low four bits: a plain answer gives 0x8180, NXDOMAIN
  // 0x8183. An rcode above 15 would spill into the flags.
  put16(out, (qr ? 0x8000u : 0u) | (tc ? 0x0200u : 0u) | 0x0100u | 0x0080u | rcode);
  // The four section counts fill bytes 4 to 11: question, answer, authority, additional.
  put16(out, 1);
  put16(out, static_cast<unsigned>(answers.size()));
  put16(out, 0);
  put16(out, 0);
  put_name(out, qname);
  put16(out, qtype);
  put16(out, 1);
  for (const auto& record : answers) {
    put_name(out, record.owner);
    put16(out, record.type);
    put16(out, 1);
    // The 32-bit TTL goes out as two halves, upper first.
    put16(out, record.ttl >> 16);
    put16(out, record.ttl & 0xffff);
    put16(out, static_cast<unsigned>(record.data.size()));
    out.insert(out.end(), record.data.begin(), record.data.end());
  }
  return out;
}

// The name must be one make_query accepts: EXPECT_TRUE does not stop the function, and the result
// is dereferenced right after.
Query query_for(const std::string& name, RecordType type = RecordType::A, std::uint16_t id = 0x1234) {
  auto query = make_query(name, type, id);
  EXPECT_TRUE(query) << query.error();
  return *query;
}

TEST(DnsWire, QueryBytes) {
  auto query = query_for("a.Test", RecordType::AAAA, 0xbeef);
  // Id, then flags with only recursion desired set, one question and three empty sections.
  Bytes expected{0xbe, 0xef, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  put_name(expected, "a.Test");
  put16(expected, 28);
  put16(expected, 1);
  EXPECT_EQ(query.bytes, expected);
  EXPECT_EQ(query.name, "a.Test.");
}

TEST(DnsWire, OnlyPlainHostNamesAreAsked) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"example.com", true},
      {"example.com.", true},
      {"_srv.x-y.example", true},
      {std::string(63, 'a') + ".com", true},
      {std::string(64, 'a') + ".com", false},
      {"", false},
      {".", false},
      {"a..b", false},
      {".a", false},
      {"a b.com", false},
      {"a\\.b.com", false},
      {"a\"b.com", false},
      {"ex\xc3\xa4mple.com", false},
      {"a.com..", false},
  };
  // Both functions must agree on each name, so make_query can't let through what valid_host_name
  // refuses.
  for (const auto& c : cases) {
    EXPECT_EQ(valid_host_name(c.name), c.valid) << c.name;
    EXPECT_EQ(make_query(c.name, RecordType::A, 1).has_value(), c.valid) << c.name;
  }
}

// The expected ttl is the lowest among the records used: 100, 200 and 300 along the chain give
// 100, and no usable record gives 0. An unfinished or looping chain still reads successfully, just
// without addresses.
TEST(DnsWire, AnswersAreReadAlongTheAliasChain) {
  struct Case {
    const char* what;
    Bytes bytes;
    RecordType type;
    std::vector<const char*> addresses;
    bool aliased;
    const char* final_name;
    std::uint32_t ttl;
  } cases[] = {
      {"plain answer",
       response(0x1234, "a.test", 1, {a("a.test", {127, 0, 0, 5}), a("a.test", {127, 0, 0, 6}, 60)}),
       RecordType::A,
       {"127.0.0.5", "127.0.0.6"},
       false,
       "a.test.",
       60},
      {"owner in other letter case",
       response(0x1234, "a.test", 1, {a("A.TeSt", {127, 0, 0, 5})}),
       RecordType::A,
       {"127.0.0.5"},
       false,
       "a.test.",
       300},
      {"chain within one answer",
       response(0x1234, "a.test", 1,
                {cname("a.test", "mid.test", 100), cname("mid.test", "end.test", 200),
                 a("end.test", {10, 1, 2, 3})}),
       RecordType::A,
       {"10.1.2.3"},
       true,
       "end.test.",
       100},
      {"records of other names are ignored",
       response(0x1234, "a.test", 1, {a("evil.test", {6, 6, 6, 6}), a("a.test", {127, 0, 0, 5})}),
       RecordType::A,
       {"127.0.0.5"},
       false,
       "a.test.",
       300},
      {"chain the server left unfinished",
       response(0x1234, "a.test", 1, {cname("a.test", "elsewhere.test")}),
       RecordType::A,
       {},
       true,
       "elsewhere.test.",
       300},
      {"looping chain",
       response(0x1234, "a.test", 1, {cname("a.test", "b.test"), cname("b.test", "a.test")}),
       RecordType::A,
       {},
       true,
       "a.test.",
       300},
      {"records of another type are ignored",
       response(0x1234, "a.test", 28, {a("a.test", {127, 0, 0, 5})}),
       RecordType::AAAA,
       {},
       false,
       "a.test.",
       0},
      {"AAAA",
       response(0x1234, "a.test", 28,
                {{"a.test", 28, 30, Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}}),
       RecordType::AAAA,
       {"2001:db8::1"},
       false,
       "a.test.",
       30},
  };
  for (const auto& c : cases) {
    auto answer = read_answer(c.bytes, query_for("a.test", c.type));
    ASSERT_TRUE(answer) << c.what << ": " << answer.error();
    std::vector<boost::asio::ip::address> expected;
    for (const char* text : c.addresses)
      expected.push_back(make_address(text));
    EXPECT_EQ(answer->addresses, expected) << c.what;
    EXPECT_EQ(answer->aliased, c.aliased) << c.what;
    EXPECT_EQ(answer->final_name, c.final_name) << c.what;
    EXPECT_EQ(answer->ttl, c.ttl) << c.what;
  }
}

// An error code or the truncation flag does not make read_answer fail; it is handed on in the
// answer for the caller to judge.
TEST(DnsWire, ResponseCodesAndTruncation) {
  auto nxdomain = read_answer(response(0x1234, "a.test", 1, {}, 3), query_for("a.test"));
  ASSERT_TRUE(nxdomain);
  EXPECT_EQ(nxdomain->rcode, static_cast<std::uint8_t>(Rcode::NXDomain));
  auto servfail = read_answer(response(0x1234, "a.test", 1, {}, 2), query_for("a.test"));
  ASSERT_TRUE(servfail);
  EXPECT_EQ(rcode_name(servfail->rcode), "SERVFAIL");
  EXPECT_EQ(rcode_name(11), "RCODE 11");
  auto truncated = read_answer(response(0x1234, "a.test", 1, {}, 0, true, true), query_for("a.test"));
  ASSERT_TRUE(truncated);
  EXPECT_TRUE(truncated->truncated);
}

TEST(DnsWire, AnythingButTheAnswerToOurQuestionIsRefused) {
  Bytes good = response(0x1234, "a.test", 1, {a("a.test", {1, 2, 3, 4})});
  Bytes no_question = good;
  no_question[5] = 0; // qdcount 0 on a NOERROR answer
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"another id", response(0x4321, "a.test", 1, {a("a.test", {1, 2, 3, 4})})},
      {"another name", response(0x1234, "b.test", 1, {a("b.test", {1, 2, 3, 4})})},
      {"another type", response(0x1234, "a.test", 28, {})},
      {"a query, not an answer", response(0x1234, "a.test", 1, {}, 0, false)},
      {"empty", {}},
      {"header only", Bytes(good.begin(), good.begin() + 12)},
      {"cut short", Bytes(good.begin(), good.end() - 3)},
      {"record count beyond the end",
       [&] {
         Bytes b = good;
         // The low byte of the answer count: nine records promised, one present.
         b[7] = 9;
         return b;
       }()},
      {"no question", no_question},
  };
  // The "cut short" case loses three of the address's four bytes while its length field still says
  // 4.
  for (const auto& c : cases)
    EXPECT_FALSE(read_answer(c.bytes, query_for("a.test"))) << c.what;
}

TEST(DnsWire, TheAdditionalSectionIsNeverRead) {
  // A TSIG record: the root name, type 250, class ANY, no data.
  const Bytes tsig = {0, 0, 250, 0, 255, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes additional;
    unsigned count;
  } cases[] = {
      {"three TSIG records",
       [&] {
         Bytes b;
         for (int i = 0; i < 3; ++i)
           b.insert(b.end(), tsig.begin(), tsig.end());
         return b;
       }(),
       3},
      {"a record cut short", {0, 0, 1, 0, 1}, 1},
  };
  for (const auto& c : cases) {
    Bytes bytes = response(0x1234, "a.test", 1, {a("a.test", {1, 2, 3, 4})});
    // The low byte of the additional count. The authority section is empty, so bytes appended
    // after the answer are where the additional section starts.
    bytes[11] = static_cast<std::uint8_t>(c.count);
    bytes.insert(bytes.end(), c.additional.begin(), c.additional.end());
    auto answer = read_answer(bytes, query_for("a.test"));
    ASSERT_TRUE(answer) << c.what << ": " << answer.error();
    EXPECT_EQ(answer->addresses, std::vector{make_address("1.2.3.4")}) << c.what;
  }
#if defined(__SANITIZE_ADDRESS__)
  // ldns leaked all TSIG records but the last; at exit LeakSanitizer would
  // not say which test it was.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

} // namespace
} // namespace tov::dns::wire
