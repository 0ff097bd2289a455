// The real tolvane-mcp over its standard streams: the command line, the
// handshake, bad input of every kind, and tools without a running program.
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ipc/endpoint.hpp"
#include "ipc/held_port.hpp"
#include "mcp/identity.hpp"
#include "mcp/runner.hpp"
#include "mcp_program.hpp"
#include "support/latch.hpp"
#include "support/loopback_server.hpp"

namespace {

using namespace tov::mcp::test;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Params that carry both required _meta fields, which is what lets a request be served without a
// handshake before it.
const Json k_meta_06 = {{"_meta",
                         {{"io.modelcontextprotocol/protocolVersion", "2025-06-18"},
                          {"io.modelcontextprotocol/clientCapabilities", Json::object()}}}};

// The same _meta with a revision of the caller's choice, for asking with one the server doesn't
// support or with a newer one than the handshake agreed on.
Json meta(std::string_view revision) {
  return {{"_meta",
           {{"io.modelcontextprotocol/protocolVersion", revision},
            {"io.modelcontextprotocol/clientCapabilities", Json::object()}}}};
}

// Null arguments leave the "arguments" member out altogether, which is a different request from
// one that sends "arguments":null.
Json tool_call(std::string_view name, Json arguments = nullptr) {
  Json params = {{"name", name}};
  if (!arguments.is_null())
    params["arguments"] = std::move(arguments);
  return params;
}

// The data folder is a path inside a fresh temporary folder and isn't created here, so a test
// starts without an endpoint file unless it plants one.
class McpProgram : public testing::Test {
protected:
  Exchange run(const std::string& input) { return run_mcp(input, dir_ / "data"); }

  tov::test::TempDir dir_;
};

TEST_F(McpProgram, CommandLine) {
  const std::string help =
      "tolvane-mcp: Tolvane's MCP server, for AI assistants. The assistant starts it (no "
      "arguments) and talks to it on stdin and stdout. Setup: "
      "https://tolvane.org/help/ai-assistants.html\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The first argument decides, by its exact spelling: "--version --help" prints the version,
  // while "--VERSION" and "-v" fall through to the help, as does an empty argument. None of them
  // is an error, so the exit code stays 0.
  const Case cases[] = {
      {{"-V"}, "tolvane-mcp 0.5.2\n"},
      {{"--version", "--help"}, "tolvane-mcp 0.5.2\n"},
      {{"--VERSION"}, help},
      {{"-v"}, help},
      {{"--help"}, help},
      {{""}, help},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
    std::vector<std::string> argv = {k_mcp.string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = tov::test::run_program(argv);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(McpProgram, AnInputThatEndsBeforeInitializeEndsWithAnError) {
  auto closed = run("");
  EXPECT_EQ(closed.run.code, 1);
  // Standard output carries the protocol, so the complaint has to go to standard error.
  EXPECT_EQ(closed.run.out, "");
  EXPECT_EQ(closed.run.err, "Error: connection closed: initialize request\n");
}

// A notification has no answer and a stray response asks for none: before
// the handshake as after it, both are passed over and the server goes on.
TEST_F(McpProgram, NotificationsAndResponsesBeforeInitializeArePassedOver) {
  auto result = run(std::string(k_initialized) +
                    R"({"jsonrpc":"2.0","method":"notifications/cancelled",)"
                    R"("params":{"requestId":1}})"
                    "\n"
                    R"({"jsonrpc":"2.0","id":"x","result":{}})"
                    "\n" +
                    initialize(1) + request(2, "tools/list"));
  EXPECT_EQ(result.run.code, 0) << result.run.err;
  EXPECT_EQ(result.run.err, "");
  // Five lines go in and two answers come out; an answer to one of the first three would show up
  // in this count.
  EXPECT_EQ(result.answers.size(), 2u) << result.run.out;
  EXPECT_EQ(result.to(1)["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(result.to(2)["result"]["tools"].size(), 6u);
}

TEST_F(McpProgram, RequestsBeforeInitialize) {
  // Requests 1 to 6 come before the handshake. Ping needs no _meta; 2 has none, and 3 has a
  // revision of the wrong type and no capabilities, so both get the message that names both
  // fields. Request 4 is complete and is served. Requests 5 and 6 name an unsupported revision,
  // which fails tools/list but not server/discover. The handshake in 7 must still work after all
  // that.
  auto result = run(request(1, "ping") + request(2, "tools/list") +
                    request(3, "tools/list", {{"_meta", {{"io.modelcontextprotocol/protocolVersion", 7}}}}) +
                    request(4, "tools/list", k_meta_06) + request(5, "tools/list", meta("2030-01-01")) +
                    request(6, "server/discover", meta("2030-01-01")) + initialize(7) + k_initialized.data() +
                    request(8, "tools/list"));
  EXPECT_EQ(result.run.code, 0) << result.run.err;
  EXPECT_EQ(result.run.err, "");
  EXPECT_EQ(result.to(1).dump(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  const std::string both =
      "request _meta is missing or has malformed required fields: "
      "io.modelcontextprotocol/protocolVersion, io.modelcontextprotocol/clientCapabilities";
  EXPECT_EQ(result.to(2)["error"].dump(), Json({{"code", -32602}, {"message", both}}).dump());
  EXPECT_EQ(result.to(3)["error"]["message"], both);
  EXPECT_EQ(result.to(4)["result"]["tools"].size(), 6u);
  // The JSON type keeps members in the order they were written, so comparing dumps checks the
  // order of the members too.
  EXPECT_EQ(result.to(5)["error"].dump(),
            R"({"code":-32022,"message":"Unsupported protocol version","data":{"requested":"2030-01-01",)"
            R"("supported":["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"]}})");
  EXPECT_EQ(result.to(6)["result"]["supportedVersions"].size(), 5u);
  EXPECT_EQ(result.to(6)["result"]["serverInfo"]["name"], "tolvane");
  EXPECT_EQ(result.to(7)["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(result.to(8)["result"]["tools"].size(), 6u);
}

TEST_F(McpProgram, InitializeNegotiatesTheRevision) {
  // A revision from the first four comes back as asked. "2026-07-28" is among the supported ones
  // listed in RequestsBeforeInitialize, yet initialize answers it with "2025-11-25", the same as
  // for the unknown "1999-01-01".
  const std::pair<const char*, const char*> cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-06-18"},
      {"2025-11-25", "2025-11-25"}, {"2026-07-28", "2025-11-25"}, {"1999-01-01", "2025-11-25"},
  };
  for (const auto& [asked, answered] : cases) {
    SCOPED_TRACE(asked);
    // Each revision gets a server process of its own, since the handshake belongs to the whole
    // connection. The input ends right after it, which counts as a normal end.
    auto result = run(initialize(1, asked));
    EXPECT_EQ(result.run.code, 0) << result.run.err;
    Json wanted = {{"protocolVersion", answered},
                   {"capabilities", {{"tools", Json::object()}}},
                   {"serverInfo", {{"name", "tolvane"}, {"version", "0.5.2"}}},
                   {"instructions", std::string(tov::mcp::SERVER_INSTRUCTIONS)}};
    EXPECT_EQ(result.to(1)["result"].dump(), wanted.dump());
  }
}

TEST_F(McpProgram, BadInputGetsItsErrorAndTheServerKeepsServing) {
  // Well-formed JSON whose url alone holds 10 MiB of letters, so that its size is the reason for
  // the refusal and not its syntax.
  std::string huge = R"({"jsonrpc":"2.0","id":90,"method":"tools/call","params":{"name":"add_download",)"
                     R"("arguments":{"url":"http://example.org/)" +
                     std::string(10 * 1024 * 1024, 'a') + "\"}}}\n";
  // One session takes all of this, so each bad line also proves that the ones before it left the
  // server reading at the right place. Request 22 ends in a carriage return and line feed, and 24
  // nests 100000 arrays inside a tool argument.
  auto result =
      run(initialize(1) + std::string(k_initialized) + "this is no JSON\n" + "[1,2]\n" +
          R"({"jsonrpc":"2.0","id":10})"
          "\n"
          R"({"jsonrpc":"1.0","id":11,"method":"ping"})"
          "\n" +
          R"({"jsonrpc":"2.0","id":12,"method":7})"
          "\n" +
          request(13, "no/such/method") + request(14, "prompts/list") + request(15, "prompts/get") +
          request(16, "tools/call", tool_call("LIST_DOWNLOADS")) +
          request(17, "tools/call", tool_call("pause_downloads", {{"ids", "1,2"}})) + huge +
          request(18, "tools/list", meta("2030-01-01")) + request(19, "tools/list", meta("2026-07-28")) +
          request(20, "ping", meta("2026-07-28")) + request(21, "resources/templates/list") +
          R"({"jsonrpc":"2.0","id":22,"method":"tools/list"})"
          "\r\n" +
          request(23, "ping") +
          R"({"jsonrpc":"2.0","id":24,"method":"tools/call","params":{"name":"list_downloads",)"
          R"("arguments":{"status":)" +
          std::string(100000, '[') + std::string(100000, ']') + "}}}\n");
  EXPECT_EQ(result.run.code, 0) << result.run.err;
  EXPECT_EQ(result.run.err, "");
  EXPECT_TRUE(result.unreadable.empty());

  std::vector<int> nulls; // the codes of the errors without an id, in order
  // Reading a key of a const object requires the key to exist, so this loop relies on errors
  // without a known id being written with "id":null.
  for (const auto& answer : result.answers)
    if (answer["id"].is_null())
      nulls.push_back(answer["error"]["code"]);
  EXPECT_EQ(nulls, (std::vector<int>{-32700, -32600, -32600}));
  EXPECT_EQ(result.to(10)["error"]["code"], -32600);
  EXPECT_EQ(result.to(11)["error"]["code"], -32600);
  EXPECT_EQ(result.to(12)["error"]["code"], -32600);
  EXPECT_EQ(result.to(13)["error"].dump(), R"({"code":-32601,"message":"no/such/method"})");
  EXPECT_EQ(result.to(14)["result"].dump(), R"({"prompts":[]})");
  EXPECT_EQ(result.to(15)["error"].dump(), R"({"code":-32601,"message":"prompts/get"})");
  // Tool names are matched by exact case, and an unknown one is a protocol error.
  EXPECT_EQ(result.to(16)["error"].dump(), R"({"code":-32602,"message":"tool not found"})");
  // Arguments of the wrong type, here a string where ids are expected, come back as a tool result
  // with isError, so the assistant gets to read the reason.
  EXPECT_EQ(result.to(17)["result"]["isError"], true);
  EXPECT_TRUE(result.to(17)["result"]["content"][0]["text"].get<std::string>().starts_with(
      "failed to deserialize parameters: "));
  EXPECT_TRUE(result.to(90).is_null()) << "the 10 MB line is refused as a whole";
  // A revision named in a request's own _meta counts even after the handshake: 18 is refused for
  // it and 19 is served. Under "2026-07-28" ping is an unknown method, while the plain ping 23
  // gets its empty result.
  EXPECT_EQ(result.to(18)["error"]["code"], -32022);
  EXPECT_EQ(result.to(19)["result"]["tools"].size(), 6u);
  EXPECT_EQ(result.to(20)["error"].dump(), R"({"code":-32601,"message":"ping"})");
  EXPECT_EQ(result.to(21)["result"].dump(), R"({"resourceTemplates":[]})");
  EXPECT_EQ(result.to(22)["result"]["tools"].size(), 6u);
  EXPECT_EQ(result.to(23)["result"].dump(), "{}");
  EXPECT_EQ(result.to(24)["result"]["isError"], true) << "arguments nested too deep for the reader";
}

// Writes the endpoint file of a program that listens on `port`.
void plant_endpoint(const std::filesystem::path& data, std::uint16_t port, std::uint32_t pid) {
  std::filesystem::create_directories(data);
  std::ofstream(data / "ipc.json") << tov::ipc::write_endpoint_json({port, std::string(64, 'a'), pid});
}

// One call for each of the six tools, with ids 2 to 7 because 1 belongs to initialize; the loop
// over the answers relies on that range. The status "nonsense" is deliberate: a missing program
// has to be reported before a bad filter.
std::vector<std::string> every_tool_call() {
  return {
      request(2, "tools/call", tool_call("list_downloads", {{"status", "nonsense"}})),
      request(3, "tools/call", tool_call("add_download", {{"url", "http://example.org/a"}})),
      request(4, "tools/call", tool_call("pause_downloads", {{"ids", {1}}})),
      request(5, "tools/call", tool_call("resume_downloads", {{"ids", {1}}})),
      request(6, "tools/call", tool_call("remove_downloads", {{"ids", {1}}, {"delete_files", true}})),
      request(7, "tools/call", tool_call("start_queue")),
  };
}

TEST_F(McpProgram, WithoutTheProgramEveryToolSaysItIsNotRunning) {
  // No endpoint file at all, then one left by an earlier start whose port is
  // now held by another process: the token must not go there.
  tov::test::LoopbackServer stranger([](int) {});
  // The run without a file has to come first, since the planted file stays in the folder from then
  // on.
  for (bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "a stale endpoint file" : "no endpoint file");
    if (stale)
      plant_endpoint(dir_ / "data", stranger.port(), static_cast<std::uint32_t>(::getppid()));
    std::string input = initialize(1);
    for (const auto& line : every_tool_call())
      input += line;
    auto result = run(input);
    EXPECT_EQ(result.run.code, 0) << result.run.err;
    for (int id = 2; id <= 7; ++id) {
      SCOPED_TRACE(id);
      // to() returns a copy, and binding it to a const reference keeps that copy alive to the end
      // of the loop body.
      const Json& answer = result.to(id);
      EXPECT_EQ(answer["result"]["isError"], true) << answer.dump();
      std::string text = answer["result"]["content"][0]["text"];
      EXPECT_TRUE(text.starts_with(tov::mcp::phrase::not_running)) << text;
      // The text in brackets tells the two causes apart: the endpoint file couldn't be opened, or
      // its port belongs to some other process.
      EXPECT_TRUE(text.find(stale ? "is not held by process" : "open: ") != std::string::npos) << text;
    }
  }
  // Counted over both runs. Not a single connection may reach the stranger, because connecting is
  // the step before sending the token.
  EXPECT_EQ(stranger.connections(), 0u);
}

// The port is held by the program the endpoint file names, which takes no
// request: it runs, so no tool asks the user to start it.
TEST_F(McpProgram, AProgramThatTakesNoRequestIsNotCalledNotRunning) {
  for (auto holder :
       {tov::ipc::test::PortHolder::dropping_program, tov::ipc::test::PortHolder::another_users_program}) {
    const bool other = holder == tov::ipc::test::PortHolder::another_users_program;
    SCOPED_TRACE(other ? "another user's program" : "a program that drops the connection");
    tov::ipc::test::HeldPort held(holder);
    // Another user is there only for root.
    if (other && ::geteuid() != 0)
      continue;
    ASSERT_TRUE(held.holds());
    held.plant(dir_ / "data");
    auto result = run(initialize(1) + request(2, "tools/call", tool_call("start_queue")));
    EXPECT_EQ(result.run.code, 0) << result.run.err;
    const Json& answer = result.to(2);
    EXPECT_EQ(answer["result"]["isError"], true) << answer.dump();
    const std::string text = answer["result"]["content"][0]["text"];
    // Searched for in the whole text and not just at its start, so the sentence can't slip in
    // further along either.
    EXPECT_EQ(text.find(tov::mcp::phrase::not_running), std::string::npos) << text;
    // The text is matched up to the point where it starts to vary: a process id in one case, the
    // system's message for the failed read in the other.
    EXPECT_TRUE(text.starts_with(fmt::format("{} (refused: {}", tov::mcp::phrase::not_taken,
                                             other ? "Tolvane runs as another user (process " : "recv: ")))
        << text;
  }
}

TEST_F(McpProgram, AnswersGoOutAsTheyAreReady) {
  // A stand-in for the running program that holds its answer to the list
  // query until the test has seen the answer to a later request.
  tov::test::Latch release;
  tov::test::Count asked;
  // The handler reads the request, reports it through `asked`, then blocks until the test lets go.
  // It captures both by reference, so they are declared before the server and outlive it.
  tov::test::LoopbackServer program([&](int fd) {
    char buffer[4096];
    (void)::recv(fd, buffer, sizeof buffer, 0);
    asked.add();
    release.wait();
    tov::test::send_all(fd, "{\"downloads\":[],\"speed\":0}\n");
  });
  // Here the file names this very process, which does hold the port, so the server accepts it and
  // sends its request.
  plant_endpoint(dir_ / "data", program.port(), static_cast<std::uint32_t>(::getpid()));
  tov::test::TempDir io;
  // run_mcp returns after the program has ended, but this test has to look at the output midway,
  // so it starts the program itself. The unnamed stream closes at the end of the statement, which
  // puts the input on disk before the program reads it.
  std::ofstream(io / "in") << initialize(1) + request(2, "tools/call", tool_call("list_downloads")) +
                                  request(3, "tools/list");
  auto running = tov::test::start_program(
      {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", k_mcp.string(), (io / "in").string()},
      tov::test::with_env({{"TOV_DATA_DIR", (dir_ / "data").string()}}));
  // Without this wait, the answer to 3 could appear before request 2 had even reached the program,
  // and the test would show nothing about overtaking.
  ASSERT_TRUE(asked.wait_for(1));
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return running.out_so_far().find(R"({"jsonrpc":"2.0","id":3,)") != std::string::npos; }, 10s))
      << running.out_so_far();
  // This has to be checked before the latch opens; afterwards the answer to 2 may arrive at any
  // moment.
  EXPECT_EQ(running.out_so_far().find(R"("id":2)"), std::string::npos);
  release.release();
  auto ended = running.wait_for(10s);
  ASSERT_TRUE(ended);
  // The input had run out while request 2 was still waiting, so a clean exit together with its
  // answer shows that the server finishes open requests before it ends.
  EXPECT_EQ(ended->code, 0) << ended->err;
  EXPECT_NE(ended->out.find(R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":)"
                            R"("{\"downloads\":[],\"matching\":0,\"speed\":0}"}],"isError":false}})"),
            std::string::npos)
      << ended->out;
}

} // namespace
