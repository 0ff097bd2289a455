#include "app/model/answers.hpp"

#include <string>

#include <gtest/gtest.h>

#include "ipc/error_answer.hpp"

namespace tov::answers {
namespace {

TEST(AutomationAnswers, ExactCompactBytes) {
  const struct {
    std::string actual;
    const char* expected;
  } cases[] = {
      {add_answer_text({7, false}), R"({"id":7,"pending":false})"},
      // Pending: no "id" key at all, not "id":null.
      {add_answer_text({std::nullopt, true}), R"({"pending":true})"},
      {add_answer_text({18446744073709551615ull, false}), R"({"id":18446744073709551615,"pending":false})"},
      {id_action_answer_text({}), R"({"done":[],"skipped":[]})"},
      {id_action_answer_text({{3}, {{9, std::string(k_no_such_download)}}}),
       R"({"done":[3],"skipped":[{"id":9,"why":"no such download"}]})"},
      // Request order, an id given twice listed twice.
      {id_action_answer_text(
           {{5, 2}, {{5, std::string(k_no_such_download)}, {1, std::string(k_pause_first)}}}),
       R"({"done":[5,2],"skipped":[{"id":5,"why":"no such download"},{"id":1,"why":"running: pause it first"}]})"},
      {ipc::error_answer_json({"no such queue", "unknown-queue"}),
       R"({"error":"no such queue","code":"unknown-queue"})"},
      {ipc::error_answer_json({"unknown action \"x\"", std::nullopt}), R"({"error":"unknown action \"x\""})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.actual, c.expected);
}

TEST(AutomationAnswers, UnwritableTextGivesTheEmptyAnswer) {
  EXPECT_EQ(id_action_answer_text({{}, {{1, "bad \xff text"}}}), "");
  EXPECT_EQ(ipc::error_answer_json({"bad \xc3", std::nullopt}), "");
}

TEST(AutomationAnswers, ClientsReadTheAnswersBack) {
  const IdActionAnswer answer{{3, 4}, {{9, std::string(k_already_running)}}};
  EXPECT_EQ(json::read<IdActionAnswer>(id_action_answer_text(answer)), answer);
  const AddAnswer pending{std::nullopt, true};
  EXPECT_EQ(json::read<AddAnswer>(add_answer_text(pending)), pending);
}

} // namespace
} // namespace tov::answers
