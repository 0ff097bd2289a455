#pragma once
// The real tolvane-mcp fed a prepared input, as an assistant would write it,
// with its answer lines read back.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::mcp::test {

inline const std::filesystem::path k_mcp = std::filesystem::path(TOV_BIN_DIR) / "tolvane-mcp";

struct Exchange {
  tov::test::ProgramRun run;
  std::vector<nlohmann::ordered_json> answers; // in the order written
  std::vector<std::string> unreadable;         // output lines that are no JSON

  // The answer to the request with this id (null when there is none).
  nlohmann::ordered_json to(const nlohmann::ordered_json& id) const {
    for (const auto& answer : answers)
      if (answer.contains("id") && answer["id"] == id)
        return answer;
    return nullptr;
  }
};

// A request line (with its line feed).
inline std::string request(int id, std::string_view method, nlohmann::ordered_json params = nullptr) {
  nlohmann::ordered_json line = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null())
    line["params"] = std::move(params);
  return line.dump() + "\n";
}

inline std::string initialize(int id, std::string_view revision = "2025-06-18") {
  return request(id, "initialize",
                 {{"protocolVersion", revision},
                  {"capabilities", nlohmann::ordered_json::object()},
                  {"clientInfo", {{"name", "test"}, {"version", "1"}}}});
}

inline constexpr std::string_view k_initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                                                  "\n";

// Runs the program with `input` on its standard input, to its end.
inline Exchange run_mcp(const std::string& input, const std::filesystem::path& data_dir) {
  tov::test::TempDir dir;
  std::filesystem::path in = dir / "in";
  std::ofstream(in, std::ios::binary) << input;
  Exchange out;
  out.run = tov::test::run_program({"/bin/sh", "-c", "exec \"$0\" < \"$1\"", k_mcp.string(), in.string()},
                                   tov::test::with_env({{"TOV_DATA_DIR", data_dir.string()}}));
  std::size_t at = 0;
  while (at < out.run.out.size()) {
    std::size_t end = out.run.out.find('\n', at);
    if (end == std::string::npos)
      end = out.run.out.size();
    auto value = nlohmann::ordered_json::parse(out.run.out.substr(at, end - at), nullptr, false);
    if (value.is_discarded())
      out.unreadable.push_back(out.run.out.substr(at, end - at));
    else
      out.answers.push_back(std::move(value));
    at = end + 1;
  }
  return out;
}

} // namespace tov::mcp::test
