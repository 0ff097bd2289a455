/*
 * Follows a pairing code from its making to its end: used once, guessed wrongly too often, expired
 * or cancelled. PairingState gets the time as an argument, so the tests move a clock by hand and
 * need no waiting. Limits work on three levels: one second between attempts from an address, five
 * wrong codes for an address, and twenty for the code as a whole. The last test covers how a
 * device's name is cleaned.
 */
#include "remote/pairing.hpp"

#include <gtest/gtest.h>

namespace tov::remote {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const auto k_phone = boost::asio::ip::make_address("192.168.1.20");
const auto k_other = boost::asio::ip::make_address("192.168.1.21");

class PairingTest : public ::testing::Test {
protected:
  PairingState state;
  Instant now = Instant{} + seconds(1000);
  // Uses state and now in its initializer, so it must stay declared after both. Every test
  // therefore starts with a live code made at 1000 s.
  std::string code = state.new_code(12'345, now);
  // Each attempt one second after the last, so spacing never interferes.
  PairAttempt attempt(const ClientAddress& from, std::string_view sent) {
    now += seconds(1);
    return state.attempt(from, sent, now);
  }
};

TEST_F(PairingTest, CodeTextIsEightDigits) {
  EXPECT_EQ(code, "00012345");
  // The largest 64-bit number keeps only its last eight digits, leading zero included.
  EXPECT_EQ(code_text(18'446'744'073'709'551'615ULL), "09551615");
}

TEST_F(PairingTest, SeparatorsAreIgnoredAndTheCodePairsOnce) {
  EXPECT_EQ(attempt(k_phone, "0001 2345").outcome, PairOutcome::right);
  EXPECT_EQ(attempt(k_phone, "00012345").outcome, PairOutcome::no_code);
  state.new_code(12'345, now);
  EXPECT_EQ(attempt(k_phone, "0001-2345").outcome, PairOutcome::right);
  state.new_code(12'345, now);
  // One digit too many is a wrong code; the text is not cut to eight digits and accepted.
  EXPECT_EQ(attempt(k_phone, "000123456").outcome, PairOutcome::wrong);
}

TEST_F(PairingTest, TooSoonCountsForNothing) {
  EXPECT_EQ(attempt(k_phone, "1").left, 4);
  // Refused at 999 ms, yet the try at 1 s is counted: a refusal neither uses up a try nor restarts
  // the second.
  EXPECT_EQ(state.attempt(k_phone, "2", now + milliseconds(999)).outcome, PairOutcome::too_soon);
  EXPECT_EQ(state.attempt(k_phone, "2", now + seconds(1)).left, 3);
}

TEST_F(PairingTest, FiveWrongCodesLockOneAddressOnly) {
  for (int left : {4, 3, 2, 1, 0}) {
    auto result = attempt(k_phone, "99999999");
    EXPECT_EQ(result.outcome, PairOutcome::wrong);
    EXPECT_EQ(result.left, left);
  }
  // Even the right code is answered as wrong once the address has no tries left, while the code
  // itself stays valid for others.
  auto locked = attempt(k_phone, code);
  EXPECT_EQ(locked.outcome, PairOutcome::wrong);
  EXPECT_EQ(locked.left, 0);
  EXPECT_EQ(attempt(k_other, code).outcome, PairOutcome::right);
}

TEST_F(PairingTest, TwentyWrongCodesInAllDiscardTheCode) {
  for (int i = 0; i < 20; ++i) {
    // i / 5 spreads the attempts over four addresses with five each, so no address passes its own
    // limit before the twentieth wrong code ends the code for all.
    auto from = boost::asio::ip::make_address_v4(0x0a000001U + static_cast<unsigned>(i / 5));
    auto wrong = attempt(from, "x");
    EXPECT_EQ(wrong.outcome, PairOutcome::wrong);
    EXPECT_EQ(wrong.burnt_now, i == 19);
  }
  EXPECT_EQ(attempt(k_phone, code).outcome, PairOutcome::no_code);
  // The owner is told why, until a new code is made.
  EXPECT_EQ(state.burnt, (ipc::BurntCode{20, 4}));
  code = state.new_code(99, now);
  EXPECT_FALSE(state.burnt);
  EXPECT_EQ(attempt(k_phone, code).outcome, PairOutcome::right);
}

TEST_F(PairingTest, ExpiredOrCancelledCodeIsRefused) {
  // The helper adds the 600th second itself, and a code is already refused at that age.
  now += seconds(599);
  EXPECT_EQ(attempt(k_phone, code).outcome, PairOutcome::no_code); // 600 s after making
  code = state.new_code(7, now);
  state.paired_name = "old";
  state.cancel();
  EXPECT_FALSE(state.paired_name);
  EXPECT_EQ(attempt(k_phone, code).outcome, PairOutcome::no_code);
}

TEST_F(PairingTest, AddressTableIsBounded) {
  // The first 20 wrong codes discard the code, but later attempts still take up places in the
  // table.
  for (unsigned i = 0; i < 256; ++i)
    state.attempt(boost::asio::ip::make_address_v4(0x0a000000U + i), "x", now);
  // All 256 tried this very second: a 257th address waits.
  EXPECT_EQ(state.attempt(k_phone, code, now).outcome, PairOutcome::too_soon);
  // A second later there is room again. The answer is no_code instead of too_soon, because the
  // code was discarded during the loop.
  EXPECT_EQ(state.attempt(k_phone, code, now + seconds(1)).outcome, PairOutcome::no_code);
}

TEST(DeviceName, IsCleaned) {
  struct Case {
    std::string sent;
    std::string stored;
  };
  // Control characters go, including the two-byte \xc2\x85, and the ends are trimmed. If nothing
  // remains the name becomes "?", 50 letters are cut to 40, and Hebrew letters pass unchanged.
  const Case cases[] = {
      {"  \t\x01 ", "?"},
      {"", "?"},
      {std::string(50, 'a'), std::string(40, 'a')},
      {" Anna\x7f's \xc2\x85phone ", "Anna's phone"},
      {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clean_device_name(c.sent), c.stored) << c.sent;
}

} // namespace
} // namespace tov::remote
