/*
 * Pauses, resumes and removes downloads by id through one shared function; the tools differ only
 * in the action word they send.
 */
#include "mcp/id_tools.hpp"

#include "base/json_record.hpp"
#include "ipc/answer_records.hpp"

namespace tov::mcp {

RunOutcome id_action(const SharedChannelCall& channel_call, const std::vector<std::uint64_t>& ids,
                     std::string_view action) {
  // An empty list is refused before anything is sent.
  if (ids.empty())
    return std::unexpected(std::string(k_no_ids));
  ipc::Envelope request;
  request.action = std::string(action);
  request.ids = ids;
  auto outcome = run_channel_request(channel_call, std::move(request));
  // The answer is parsed only to check its form; the assistant gets the original text, not a
  // rewritten one.
  if (outcome && !json::read<ipc::IdActionAnswer>(*outcome))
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
  // The flag picks the action word, and no separate field carries it.
  return id_action(channel_call, args.ids, args.delete_files ? "delete" : "remove");
}

} // namespace tov::mcp
