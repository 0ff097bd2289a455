// The checksum check worker against files the test makes: each algorithm,
// a mismatch, a digest of another length and an unreadable file; the notice
// only when the window was closed meanwhile.

#include "app/core/actions/checksum_check.hpp"

#include <gtest/gtest.h>

#include "app_support.hpp"
#include "worker_support.hpp"

namespace tov::app::test {
namespace {

using verify::HashAlgo;

// The text must be valid hex, but its length is not checked against any algorithm. That is what
// lets the case with a digest of another length through, as 20 bytes.
std::vector<std::uint8_t> hex(std::string_view text) {
  return verify::decode_hex(text).value();
}

class ChecksumCheckTest : public AppTest {};

TEST_F(ChecksumCheckTest, AnswersAndNotices) {
  const std::string_view sha256_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // Two wrong digests are made from the right one. "mismatch" puts 00 in place of the first byte,
  // and "other length" keeps only 40 of the 64 digits: all of its bytes agree with the real
  // digest, yet a matching beginning must not count as a match.
  struct Case {
    const char* name;
    HashAlgo algo;
    std::string expected_hex;
    bool readable;
    const char* notice; // with the window closed
  } cases[] = {
      {"crc32", HashAlgo::crc32, "352441c2", true, "abc.txt: the file matches its checksum (CRC32)"},
      {"md5", HashAlgo::md5, "900150983cd24fb0d6963f7d28e17f72", true,
       "abc.txt: the file matches its checksum (MD5)"},
      {"sha1", HashAlgo::sha1, "a9993e364706816aba3e25717850c26c9cd0d89d", true,
       "abc.txt: the file matches its checksum (SHA-1)"},
      {"sha256", HashAlgo::sha256, std::string(sha256_abc), true,
       "abc.txt: the file matches its checksum (SHA-256)"},
      {"sha512", HashAlgo::sha512,
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4"
       "423643ce"
       "80e2a9ac94fa54ca49f",
       true, "abc.txt: the file matches its checksum (SHA-512)"},
      {"mismatch", HashAlgo::sha256, "00" + std::string(sha256_abc.substr(2)), true,
       "abc.txt: the file does NOT match its checksum (SHA-256)"},
      {"other length", HashAlgo::sha256, std::string(sha256_abc.substr(0, 40)), true,
       "abc.txt: the file does NOT match its checksum (SHA-256)"},
      {"unreadable", HashAlgo::md5, "900150983cd24fb0d6963f7d28e17f72", false,
       "abc.txt could not be read to check it"},
  };
  for (const auto& c : cases) {
    for (bool closed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (closed ? ", window closed" : ", window open"));
      // Each round gets its own app, so workers and queued notices of one case cannot show up in
      // the next.
      auto app = make();
      // For the unreadable case the folder "missing" is never made, so opening the file fails. The
      // notice shows only the last part of the path.
      std::filesystem::path file = dir_ / (c.readable ? "abc.txt" : "missing") / "abc.txt";
      if (c.readable)
        write_file(file, "abc");
      ChecksumCheck check{file, hex(c.expected_hex), c.algo};
      // The flag tells the worker that the window is closed and a notice is wanted. It is set
      // before the start, because the worker may finish at any moment after that.
      check.report->store(closed);
      auto slot = new_result_slot<ChecksumAnswer>();
      ASSERT_TRUE(start_checksum_check(*app, check, slot));
      // The worker runs on its own thread. Only after the join is it certain that the answer is in
      // the slot and that a notice, if there is one, is in the queue.
      app->workers.join_all();

      auto answer = slot.take();
      // The answer is delivered in both rounds; closing the window only adds the notice.
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->unreadable, !c.readable);
      // The first alternative of data is the computed digest, always of the algorithm's full
      // length, even when the expected one is shorter. The second is the text of the read error.
      if (c.readable)
        EXPECT_EQ(std::get<0>(answer->data).size(), verify::digest_length(c.algo));
      else
        EXPECT_FALSE(std::get<1>(answer->data).empty());
      auto notices = app->queued_notices->take_all();
      if (!closed) {
        EXPECT_TRUE(notices.empty());
        continue;
      }
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].title, "Verify checksum");
      EXPECT_EQ(notices[0].message, c.notice);
    }
  }
}

TEST(ChecksumNotice, RightToLeftNameIsIsolated) {
  // The one-byte digests are enough here, because the text depends only on whether the two are
  // equal.
  ChecksumCheck check{"/x/\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.iso", {1}, HashAlgo::md5};
  ChecksumAnswer answer{false, std::vector<std::uint8_t>{1}};
  // The name and the algorithm are each set between U+2068 and U+2069, which keep the
  // right-to-left letters from reordering the sentence around them. The notices for abc.txt carry
  // no such marks, not even around the algorithm.
  EXPECT_EQ(checksum_notice_text(check, answer),
            "\xE2\x81\xA8\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.iso\xE2\x81\xA9: the file matches its checksum "
            "(\xE2\x81\xA8MD5\xE2\x81\xA9)");
}

} // namespace
} // namespace tov::app::test
