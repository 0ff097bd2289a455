/*
 * Checks the texts that answer automation requests: adding a download, acting on ids, listing
 * downloads and reporting an error. Literal strings fix the small answers byte by byte, while the
 * list answer is checked by comparing its two writers with each other, one fed a filled ListAnswer
 * and one fed downloads through a callback. Further tests cover bytes that are not UTF-8 and
 * reading answers back into their structs.
 */
#include "app/model/answers.hpp"

#include <string>

#include <gtest/gtest.h>

#include "app/model/list_answer.hpp"
#include "base/utf8.hpp"
#include "ipc/error_answer.hpp"

namespace tov::answers {
namespace {

// Whole strings are compared, so key order and the absence of spaces count as part of the format.
// The largest 64-bit id must come out with all its digits, which a detour through a double would
// round.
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

// The list answer written download by download is the answer written whole.
TEST(AutomationAnswers, ListAnswerFromADownloadSourceIsTheWholeAnswer) {
  ListAnswer whole;
  whole.downloads = {
      {1, "a.zip", "https://example.com/a.zip", "/d/a.zip", "Stopped", 10, 5, 0, std::nullopt, "compressed",
       std::nullopt},
      {2, "\u05e9.mkv", "ftp://u@h/x", "", "Error", std::nullopt, 0, 7, "Mar 05 14:03:09 2026", "video",
       "The server said \"no\""},
  };
  whole.speed = 7;
  whole.queues = {{"Main download queue", true, {1, 2}}};
  whole.categories = {{"video", "Video"}};
  whole.free = 4096;
  // Everything but the downloads stays in rest: speed, queues, categories and free space. The two
  // writers can then differ only in how they handle the downloads.
  ListAnswer rest = whole;
  rest.downloads.clear();
  auto from = [&](const std::vector<DownloadInfo>& downloads) {
    return list_answer_text(rest, [&](const auto& write) {
      for (const auto& info : downloads)
        write(info);
    });
  };
  EXPECT_EQ(from(whole.downloads), list_answer_text(whole));
  // Many, written in several runs, and the same again into the room the
  // last answer took.
  ListAnswer many = whole;
  // Ids 3 to 299 join the two downloads above, giving 299 entries.
  for (std::uint64_t id = 3; id < 300; ++id)
    many.downloads.push_back({id, "f" + std::to_string(id), "https://example.com/" + std::to_string(id),
                              "/d/f", "Queued", id, 0, 0, std::nullopt, "", std::nullopt});
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(from(many.downloads), list_answer_text(many));
  whole.downloads.clear();
  // With no downloads the source never calls write, and the answer must still carry an empty list
  // and the remaining fields.
  EXPECT_EQ(from({}), list_answer_text(whole));
}

// A name the file system keeps in bytes that are not UTF-8 is written with
// U+FFFD in their place; the rest of the answer stays whole.
TEST(AutomationAnswers, TextsThatAreNotUtf8AreWrittenWithTheirBadBytesReplaced) {
  ListAnswer rest;
  std::vector<DownloadInfo> downloads;
  for (std::uint64_t id = 1; id < 200; ++id)
    downloads.push_back({id, "f" + std::to_string(id), "https://example.com/", "/d/f", "Queued", std::nullopt,
                         0, 0, std::nullopt, "", std::nullopt});
  // Indexes 150 to 152 hold ids 151 to 153, so good entries stand on both sides of the bad ones.
  // Finding id 199 below shows that writing went on after them. Byte ff never occurs in UTF-8; c3
  // and e9 begin longer sequences that the end of the text cuts short. Each becomes one U+FFFD,
  // bytes ef bf bd.
  downloads[150].file = "bad \xff";
  downloads[151].path = "/d/\xc3";
  downloads[152].error = "could not write \xe9";
  const std::string written = list_answer_text(rest, [&](const auto& write) {
    for (const auto& info : downloads)
      write(info);
  });
  ListAnswer whole = rest;
  whole.downloads = downloads;
  EXPECT_EQ(written, list_answer_text(whole));
  EXPECT_TRUE(utf8::is_valid(written)) << written;
  for (const char* part : {"\"file\":\"bad \xef\xbf\xbd\"", "\"path\":\"/d/\xef\xbf\xbd\"",
                           "\"error\":\"could not write \xef\xbf\xbd\"", "{\"id\":199,"})
    EXPECT_NE(written.find(part), std::string::npos) << part;
  EXPECT_EQ(id_action_answer_text({{}, {{1, "bad \xff text"}}}),
            "{\"done\":[],\"skipped\":[{\"id\":1,\"why\":\"bad \xef\xbf\xbd text\"}]}");
  EXPECT_EQ(ipc::error_answer_json({"bad \xc3", std::nullopt}), "{\"error\":\"bad \xef\xbf\xbd\"}");
}

// A pending answer has no "id" key, so reading it back must turn the missing key into an empty
// optional.
TEST(AutomationAnswers, ClientsReadTheAnswersBack) {
  const IdActionAnswer answer{{3, 4}, {{9, std::string(k_already_running)}}};
  EXPECT_EQ(json::read<IdActionAnswer>(id_action_answer_text(answer)), answer);
  const AddAnswer pending{std::nullopt, true};
  EXPECT_EQ(json::read<AddAnswer>(add_answer_text(pending)), pending);
}

} // namespace
} // namespace tov::answers
