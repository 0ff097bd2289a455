#include "mcp/runner.hpp"

#include <fmt/format.h>

#include "base/json_record.hpp"
#include "base/quote.hpp"
#include "base/white_space.hpp"
#include "ipc/answer_words.hpp"
#include "ipc/error_answer.hpp"

namespace tov::mcp {
namespace {

constexpr std::string_view k_api_off_code = "api-off";

std::string text_of(std::string_view view) {
  return std::string(view);
}

} // namespace

RunOutcome run_channel_request(const SharedChannelCall& channel_call, ipc::Envelope envelope) {
  // Every request of the assistant needs the program's automation API.
  envelope.automation = true;
  auto answered = (*channel_call)(envelope);
  if (!answered && answered.error().kind() == ipc::ChannelErrorKind::busy)
    return std::unexpected(fmt::format("{} ({})", phrase::busy, answered.error().message()));
  // Reached, but the exchange failed (a broken read, a program of another
  // user): it runs, and starting it again would not help.
  if (!answered && answered.error().kind() == ipc::ChannelErrorKind::refused)
    return std::unexpected(fmt::format("{} ({})", phrase::not_taken, answered.error().message()));
  if (!answered)
    // No endpoint file, a stale one, no connection: the program is not there
    // to take requests.
    return std::unexpected(fmt::format("{} ({})", phrase::not_running, answered.error().message()));
  std::string answer(text::trim_end(*answered));
  if (answer == ipc::answer::denied)
    return std::unexpected(text_of(phrase::denied));
  if (answer == ipc::answer::timeout)
    return std::unexpected(text_of(phrase::timeout));
  // The program took nothing in either case; reporting them as done would
  // tell the assistant a download was added when it was not.
  if (answer == ipc::answer::gone)
    return std::unexpected(text_of(phrase::gone));
  if (answer == ipc::answer::too_large)
    return std::unexpected(text_of(phrase::too_large));
  if (auto error = json::read<ipc::ErrorAnswer>(answer)) {
    if (error->code == k_api_off_code)
      return std::unexpected(text_of(phrase::api_off));
    return std::unexpected(fmt::format("{}{}", phrase::error_prefix, error->error));
  }
  return answer;
}

std::string unexpected_answer(std::string_view answer) {
  return fmt::format("{}{}", phrase::unexpected_prefix, debug_quoted(answer));
}

RunOutcome expect_ok(RunOutcome outcome) {
  if (outcome && *outcome != ipc::answer::ok)
    return std::unexpected(unexpected_answer(*outcome));
  return outcome;
}

RunOutcome start_queue(const SharedChannelCall& channel_call) {
  ipc::Envelope request;
  request.start_queue = true;
  auto outcome = expect_ok(run_channel_request(channel_call, std::move(request)));
  if (!outcome)
    return outcome;
  return text_of(phrase::queue_started);
}

} // namespace tov::mcp
