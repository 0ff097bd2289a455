// The server object: the tool list as assistants read it, and how a call
// reaches a tool or is refused before it runs.
#include <gtest/gtest.h>

#include "fake_channel.hpp"
#include "mcp/assistant_server.hpp"
#include "mcp/schemas.hpp"

namespace {

using namespace tov::mcp;
using tov::mcp::test::FakeChannel;

// Drives an AssistantServer that holds the full tool catalogue and a fake channel, passing JSON in
// as an assistant's request would. Failures come in two forms that the tests keep apart: an
// unknown tool makes tools_call return an error with a code, while bad arguments or a failed tool
// give an ordinary result with "isError" true and the reason as its text. What the channel
// recorded shows whether a call got as far as the program.
class Server : public testing::Test {
protected:
  // Leaves the "arguments" key out when none are given, which is a different request from one with
  // a JSON null. A protocol error fails the test here and yields a null Json, so tests that expect
  // one call tools_call directly.
  Json call(std::string_view name, std::optional<Json> arguments = std::nullopt) {
    Json params = {{"name", name}};
    if (arguments)
      params["arguments"] = *arguments;
    auto result = server_.tools_call(params);
    EXPECT_TRUE(result) << result.error().message;
    return result ? *result : Json();
  }
  static std::string text_of(const Json& result) { return result["content"][0]["text"].get<std::string>(); }

  // Must stay declared before server_, whose initializer takes its call from this channel.
  FakeChannel channel_{std::string(R"({"done":[],"skipped":[]})")};
  AssistantServer server_{channel_.call(), tool_catalogue()};
};

// The catalogue refuses to start with a schema the tool list may not carry;
// the records' own schemas all pass.
TEST(InputSchemas, OnlyObjectSchemasPass) {
  for (const Json& schema : {list_args_schema(), add_args_schema(), ids_args_schema(), remove_args_schema()})
    EXPECT_TRUE(check_input_schema("Args", schema)) << schema.dump();
  struct Case {
    Json schema;
    std::string_view reason;
  };
  // "type" has to be the plain string: the array form ["object"] is refused too, though JSON
  // Schema itself permits it.
  for (const Case& c : {Case{Json::array(), "the schema is not a JSON object"},
                        Case{Json("object"), "the schema is not a JSON object"},
                        Case{Json{{"properties", Json::object()}}, R"(its "type" is not "object")"},
                        Case{Json{{"type", "array"}}, R"(its "type" is not "object")"},
                        Case{Json{{"type", Json::array({"object"})}}, R"(its "type" is not "object")"}}) {
    auto checked = check_input_schema("ListArgs", c.schema);
    ASSERT_FALSE(checked) << c.schema.dump();
    EXPECT_EQ(checked.error(), "Invalid input schema for `ListArgs`: " + std::string(c.reason));
  }
}

// The list comes sorted by name, and the indexes below rely on that: 0 is add_download, 1
// list_downloads, 2 pause_downloads, 3 remove_downloads, 4 resume_downloads and 5 start_queue. A
// new tool may shift them.
TEST_F(Server, ListsTheSixToolsByNameWithTheirHints) {
  Json list = server_.tools_list();
  EXPECT_FALSE(list.contains("nextCursor"));
  std::vector<std::string> names;
  for (const auto& tool : list["tools"]) {
    names.push_back(tool["name"]);
    EXPECT_FALSE(tool.contains("title"));
    EXPECT_FALSE(tool.contains("outputSchema"));
    EXPECT_EQ(tool["inputSchema"]["type"], "object");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"add_download", "list_downloads", "pause_downloads",
                                             "remove_downloads", "resume_downloads", "start_queue"}));
  const Json& tools = list["tools"];
  // Comparing the dumped text also fixes the order of the keys and shows which hints are left out,
  // such as "openWorldHint" for remove_downloads.
  EXPECT_EQ(tools[1]["annotations"].dump(), R"({"readOnlyHint":true,"openWorldHint":false})");
  EXPECT_EQ(tools[0]["annotations"].dump(),
            R"({"readOnlyHint":false,"destructiveHint":false,"openWorldHint":true})");
  EXPECT_EQ(tools[3]["annotations"].dump(),
            R"({"readOnlyHint":false,"destructiveHint":true,"idempotentHint":true})");
  EXPECT_EQ(tools[5]["inputSchema"].dump(), R"({"type":"object","properties":{}})");
  EXPECT_FALSE(tools[1]["inputSchema"].contains("required"));
  EXPECT_EQ(tools[0]["inputSchema"]["required"].dump(), R"(["url"])");
  EXPECT_EQ(tools[0]["inputSchema"]["properties"]["url"]["description"],
            "The address: http, https, ftp or ftps, or a magnet link (the app then asks the user\n"
            "which of the torrent's files to take).");
  EXPECT_EQ(tools[2]["inputSchema"], tools[4]["inputSchema"]);
  EXPECT_EQ(
      tools[2]["inputSchema"].dump(),
      R"({"$schema":"https://json-schema.org/draft/2020-12/schema","type":"object","properties":{"ids":)"
      R"({"type":"array","items":{"type":"integer","format":"uint64","minimum":0},)"
      R"("description":"Download ids, from list_downloads."}},"required":["ids"]})");
  EXPECT_EQ(tools[2]["description"],
            R"(Pauses running downloads by id. Answers {"done": [ids], "skipped": [{"id", "why"}]}.)");
}

TEST_F(Server, AnUnknownToolIsAProtocolError) {
  // Names must match exactly: neither letter case nor a trailing space is forgiven.
  for (const char* name : {"LIST_DOWNLOADS", "list_downloads ", "", "stop_queue"}) {
    SCOPED_TRACE(name);
    auto result = server_.tools_call(Json{{"name", name}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, rpc_code::invalid_params);
    EXPECT_EQ(result.error().message, "tool not found");
  }
  EXPECT_TRUE(channel_.sent().empty());
}

TEST_F(Server, ArgumentsThatDoNotFitAreTheToolsErrorAndSendNothing) {
  struct Case {
    const char* tool;
    std::optional<Json> arguments;
  };
  // Values are not converted to fit: "1" is no id, "yes" is no boolean, and ids and limits can't
  // be negative. A null "later" is refused here, whereas list_downloads takes null for its
  // optional fields in the next test.
  const Case cases[] = {
      {"pause_downloads", std::nullopt},
      {"pause_downloads", Json{{"ids", Json::array({-1})}}},
      {"resume_downloads", Json{{"ids", Json::array({1.5})}}},
      {"resume_downloads", Json{{"ids", Json::array({"1"})}}},
      {"remove_downloads", Json{{"ids", Json::array({1})}, {"delete_files", "yes"}}},
      {"add_download", Json::object()},
      {"add_download", Json{{"url", 7}}},
      {"add_download", Json{{"url", "http://example.org/"}, {"later", nullptr}}},
      {"list_downloads", Json{{"limit", -3}}},
      {"list_downloads", Json{{"status", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + (c.arguments ? " " + c.arguments->dump() : std::string()));
    Json result = call(c.tool, c.arguments);
    EXPECT_EQ(result["isError"], true);
    EXPECT_TRUE(text_of(result).starts_with("failed to deserialize parameters: ")) << text_of(result);
  }
  // The message names the missing field, so the assistant can tell what to add.
  EXPECT_TRUE(call("pause_downloads", std::nullopt)["content"][0]["text"].get<std::string>().find("ids") !=
              std::string::npos);
  EXPECT_TRUE(channel_.sent().empty());
}

TEST_F(Server, ArgumentsThatFitReachTheTool) {
  // The unknown key "other" is ignored and an empty list is a valid array, so the refusal comes
  // from the tool itself and not from reading the parameters.
  Json result = call("pause_downloads", Json{{"ids", Json::array()}, {"other", {{"x", 1}}}});
  EXPECT_EQ(result.dump(),
            R"({"content":[{"type":"text","text":"No download ids given (list_downloads shows them)."}],)"
            R"("isError":true})");
  // "ok" is enough for start_queue but is no download list, which the last call below makes use
  // of.
  channel_.answer(std::string("ok"));
  // start_queue takes no parameters, so null, an empty object and unrelated keys must all start
  // the queue.
  for (const Json& arguments : {Json(nullptr), Json::object(), Json{{"queue", "x"}, {"ids", "nonsense"}}}) {
    SCOPED_TRACE(arguments.dump());
    Json started = call("start_queue", arguments);
    EXPECT_EQ(started["isError"], false);
    EXPECT_EQ(text_of(started), "Started the main download queue.");
  }
  // Nulls count as not given. The error is about the answer "ok", which proves the arguments were
  // accepted and the request reached the channel.
  Json listed = call("list_downloads", Json{{"status", nullptr}, {"search", nullptr}, {"limit", nullptr}});
  EXPECT_EQ(listed["isError"], true);
  EXPECT_TRUE(text_of(listed).starts_with("unreadable answer: ")) << text_of(listed);
}

} // namespace
