// Turning the computer off through logind, against a private bus that the
// test starts and a stand-in logind on it: what is asked first, what is
// called, and each refusal told in words.
#include "platform/power.hpp"

#include <gtest/gtest.h>

#include "support/private_bus.hpp"
#include "support/stand_in_logind.hpp"

namespace tov::platform {
namespace {

using LogindCall = tov::test::StandInLogind::Call;

using LoginBus = tov::test::SessionBus;

// Unforced, root too waits for other programs' block locks (flag 1);
// forced, no flag.
TEST(LogindPower, EachActionIsAskedForAndCarriedOutWithoutAPrompt) {
  LoginBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  tov::test::StandInLogind logind(bus.address());
  // With the name not owned, each request would be refused for want of a logind, and the failures
  // below would mislead.
  ASSERT_TRUE(logind.owned());
  logind.set_can("Hibernate", "challenge"); // logind asks for the password itself
  // The order of the loops matters: the three unforced calls come first, as the list below
  // expects.
  for (bool force : {false, true})
    for (PowerKind kind : {PowerKind::power_off, PowerKind::suspend, PowerKind::hibernate})
      EXPECT_EQ(logind_power(kind, force, bus.address()), std::nullopt) << power_method(kind);
  // The whole list is compared, so a missing, repeated or reordered call fails as well.
  EXPECT_EQ(logind.calls(), (std::vector<LogindCall>{{"PowerOffWithFlags", false, 1},
                                                     {"SuspendWithFlags", false, 1},
                                                     {"HibernateWithFlags", false, 1},
                                                     {"PowerOffWithFlags", false, 0},
                                                     {"SuspendWithFlags", false, 0},
                                                     {"HibernateWithFlags", false, 0}}));
}

// Where the WithFlags methods are missing, the plain ones are called instead; they take no flags,
// so a forced request looks like an unforced one in the record.
TEST(LogindPower, ALogindWithoutFlagsIsAskedByItsPlainMethods) {
  LoginBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  tov::test::StandInLogind logind(bus.address());
  ASSERT_TRUE(logind.owned());
  logind.without_flags();
  // Set for the plain name, so this text in the answer shows that the refusal came from the
  // fallback call.
  logind.set_refusal("Suspend", "Operation denied by policy");
  EXPECT_EQ(logind_power(PowerKind::power_off, true, bus.address()), std::nullopt);
  EXPECT_EQ(logind_power(PowerKind::suspend, false, bus.address()), "Operation denied by policy")
      << "the plain method's refusal, not the missing method's";
  EXPECT_EQ(logind.calls(), (std::vector<LogindCall>{{"PowerOff", false}, {"Suspend", false}}));
}

// A refusal can come at two points: from the answer to the Can* question, before the action is
// called, or from the action itself.
TEST(LogindPower, ARefusalIsToldAndNothingIsCalled) {
  LoginBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  tov::test::StandInLogind logind(bus.address());
  ASSERT_TRUE(logind.owned());
  logind.set_can("PowerOff", "no");
  logind.set_can("Suspend", "na");
  // No Can* answer is set for this one, so the request gets past the question and fails at the
  // call.
  logind.set_refusal("Hibernate", "Not allowed while others are logged in");
  EXPECT_EQ(logind_power(PowerKind::power_off, false, bus.address()), "the system does not allow it");
  EXPECT_EQ(logind_power(PowerKind::suspend, false, bus.address()), "the system cannot do it");
  EXPECT_EQ(logind_power(PowerKind::hibernate, false, bus.address()),
            "Not allowed while others are logged in");
  EXPECT_EQ(logind.calls(), (std::vector<LogindCall>{{"HibernateWithFlags", false, 1}}))
      << "a Can* refusal calls nothing";
}

TEST(LogindPower, NoLogindOrNoBusIsToldToo) {
  LoginBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  // The first address has a running bus with no logind on it; the second names a socket that does
  // not exist, so there is no bus to connect to.
  for (const std::string& address : {bus.address(), std::string("unix:path=/nonexistent/tov-no-bus")}) {
    const auto refused = logind_power(PowerKind::power_off, false, address);
    ASSERT_TRUE(refused) << address;
    // The wording of these errors is left open; only an empty text would leave the user without a
    // reason.
    EXPECT_FALSE(refused->empty());
  }
}

// The mapping from answer to refusal is tested without a bus. No value means go ahead, which holds
// for "challenge" too; a word outside the known four is refused and quoted, as "maybe" is.
TEST(LogindPower, TheCanAnswersRead) {
  struct Case {
    const char* answer;
    std::optional<std::string> refused;
  } cases[] = {
      {"yes", std::nullopt},
      {"challenge", std::nullopt},
      {"no", "the system does not allow it"},
      {"na", "the system cannot do it"},
      {"maybe", "the system answered \"maybe\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(power_refusal(c.answer), c.refused) << c.answer;
}

} // namespace
} // namespace tov::platform
