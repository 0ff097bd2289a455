#include "mcp/id_tools.hpp"

#include "base/json_record.hpp"

namespace tov::mcp {
namespace {

// The answer an action on ids expects; read only to tell it from anything
// else, then passed on unchanged.
struct Skipped {
  std::uint64_t id = 0;
  std::string why;
};
struct ActionAnswer {
  std::vector<std::uint64_t> done;
  std::vector<Skipped> skipped;
};

} // namespace
} // namespace tov::mcp

template <> struct tov::json::Describe<tov::mcp::Skipped> {
  static constexpr std::string_view name = "Skipped";
  static constexpr auto fields = std::tuple{
      json::field("id", &mcp::Skipped::id),
      json::field("why", &mcp::Skipped::why),
  };
};

template <> struct tov::json::Describe<tov::mcp::ActionAnswer> {
  static constexpr std::string_view name = "IdActionAnswer";
  static constexpr auto fields = std::tuple{
      json::field("done", &mcp::ActionAnswer::done),
      json::field("skipped", &mcp::ActionAnswer::skipped),
  };
};

namespace tov::mcp {

RunOutcome id_action(const SharedChannelCall& channel_call, const std::vector<std::uint64_t>& ids,
                     std::string_view action) {
  if (ids.empty())
    return std::unexpected(std::string(k_no_ids));
  ipc::Envelope request;
  request.action = std::string(action);
  request.ids = ids;
  auto outcome = run_channel_request(channel_call, std::move(request));
  if (outcome && !json::read<ActionAnswer>(*outcome))
    return std::unexpected(unexpected_answer(*outcome));
  return outcome;
}

RunOutcome pause_downloads(const SharedChannelCall& channel_call, const IdsArgs& args) {
  return id_action(channel_call, args.ids, "pause");
}

RunOutcome resume_downloads(const SharedChannelCall& channel_call, const IdsArgs& args) {
  return id_action(channel_call, args.ids, "start");
}

RunOutcome remove_downloads(const SharedChannelCall& channel_call, const RemoveArgs& args) {
  return id_action(channel_call, args.ids, args.delete_files ? "delete" : "remove");
}

} // namespace tov::mcp
