// The new-queue question and the turn-off countdown, without a window: the
// names a new queue cannot take, the seconds shown, and the sentence of each
// power action.
#include "app/dialogs/queue_name/model.hpp"

#include <gtest/gtest.h>

#include "app/dialogs/turn_off/model.hpp"

namespace tov::dialogs {
namespace {

using namespace std::chrono_literals;

TEST(QueueQuestionRules, ANewQueueNameIsRefusedWhenEmptyOrTaken) {
  std::vector<model::Queue> queues;
  // An empty list gets the two built-in queues here, so with "Night" there are three, and the name
  // "main download queue" is taken without being added by hand.
  model::ensure_builtin_queues(queues);
  queues.push_back(model::queue_new("Night", false));
  const std::vector<std::string> taken = taken_queue_names(queues);
  // Three queues must give six entries, so a name is not left out even where its translation reads
  // the same.
  ASSERT_EQ(taken.size(), 2 * queues.size()) << "each queue's stored and translated names";
  struct Case {
    const char* name;
    // No value means that the name is accepted. Blanks around a name and the case of its letters
    // do not count in the comparison, but a longer name such as "Nightly" is a different one.
    std::optional<std::string_view> error;
  } cases[] = {
      {"", "Type the queue's name"},
      {"   \t", "Type the queue's name"},
      {"night", "There is already a queue with this name"},
      {"  NIGHT ", "There is already a queue with this name"},
      {"main download queue", "There is already a queue with this name"},
      {"Nightly", std::nullopt},
      {"  Weekend  ", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(queue_name_error(c.name, taken), c.error) << '"' << c.name << '"';
}

// The time is first cut to whole milliseconds and then rounded up to seconds: 29'500ms shows 30
// and 1ms shows 1, but 999us is cut to 0 ms and shows 0. Time already past shows 0 too, as the
// result is unsigned.
TEST(QueueQuestionRules, TheCountdownShowsWholeSecondsRoundedUp) {
  struct Case {
    std::chrono::steady_clock::duration left;
    std::uint64_t shown;
  } cases[] = {
      {30s, 30}, {29'500ms, 30}, {29s, 29}, {1s, 1}, {400ms, 1}, {1ms, 1}, {999us, 0}, {0s, 0}, {-2s, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(seconds_shown(c.left), c.shown)
        << std::chrono::duration_cast<std::chrono::microseconds>(c.left).count();
  // The placeholder {n} is still in the returned sentence; the number is not this function's part.
  EXPECT_EQ(countdown_sentence(model::PowerAction::shut_down), "The computer will shut down in {n} seconds.");
  EXPECT_EQ(countdown_sentence(model::PowerAction::sleep), "The computer will go to sleep in {n} seconds.");
  EXPECT_EQ(countdown_sentence(model::PowerAction::hibernate), "The computer will hibernate in {n} seconds.");
}

} // namespace
} // namespace tov::dialogs
