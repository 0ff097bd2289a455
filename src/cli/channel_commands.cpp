#include "cli/channel_commands.hpp"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/json_record.hpp"
#include "base/json_scan.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "cli/answers.hpp"
#include "ipc/answer_words.hpp"
#include "ipc/client.hpp"

namespace tov::cli {
namespace {

std::expected<std::string, RunError> exchange(const ipc::Envelope& envelope) {
  auto answer = ipc::send_request(envelope);
  if (!answer && answer.error().kind() == ipc::ChannelErrorKind::busy)
    return std::unexpected(RunError(fmt::format("Tolvane is busy ({})", answer.error().message())));
  // Reached (the port is held by the program the endpoint names) but the
  // exchange failed: it runs, perhaps as another user.
  if (!answer && answer.error().kind() == ipc::ChannelErrorKind::refused)
    return std::unexpected(
        RunError(fmt::format("Tolvane didn't take the request ({})", answer.error().message())));
  if (!answer)
    return std::unexpected(not_running_error(answer.error().message()));
  return std::move(*answer);
}

enum class Outcome : std::uint8_t {
  succeeded,  // "ok", "pending", or an answer record that is not an error
  refused,    // an error object or one of the channel's refusal words
  unreadable, // neither: no JSON this program can read
};

// What the printed answer means: "ok", "pending" (taken; the program
// finishes it later) and an answer record of the program that is not its
// error object mean the request was carried out.
Outcome outcome_of(std::string_view answer) {
  std::string_view word = text::trim_ascii(answer);
  if (word == ipc::answer::ok || word == ipc::answer::pending)
    return Outcome::succeeded;
  if (!word.starts_with('{') && !word.starts_with('['))
    return word.empty() ? Outcome::unreadable : Outcome::refused;
  // One reading for both questions. A status answer can be megabytes: its
  // downloads are checked as they are scanned and not kept.
  json::Tape tape;
  if (word.size() < std::numeric_limits<std::uint32_t>::max() &&
      json::detail::scan_tape_checking(word, tape, "downloads")) {
    tape.finish();
  } else {
    tape = json::Tape::parse(word); // the general way, for the rare text the scan leaves
    if (tape.tokens().back().kind == json::TokenKind::broken)
      return Outcome::unreadable;
  }
  json::Reader reader(tape);
  const bool error = word.starts_with('{') && json::read_from<ipc::ErrorAnswer>(reader) && reader.finish();
  return error ? Outcome::refused : Outcome::succeeded;
}

} // namespace

RunError not_running_error(std::string_view channel_error) {
  return RunError(fmt::format("Tolvane isn't running ({})", channel_error));
}

std::expected<void, RunError> send_and_print(ipc::Envelope envelope, bool json) {
  std::string answer = TRY(exchange(envelope));
  const std::string_view word = text::trim_ascii(answer);
  // An empty line would look like an empty list.
  if (word.empty())
    return std::unexpected(RunError("Tolvane sent an empty answer"));
  if (json && !word.starts_with('{') && !word.starts_with('[')) {
    if (outcome_of(word) == Outcome::succeeded) {
      write_json_line(JsonObject{{"answer", std::string(word)}});
      return {};
    }
    return std::unexpected(
        RunError(fmt::format("Tolvane answered \"{}\"", utf8::sanitized(word.substr(0, 200)))));
  }
  // The channel's line feed ends the answer and is not part of it: the
  // answer is printed as one line. Trimmed in place and printed, then
  // checked: a status answer can be tens of MB.
  answer.resize(text::trim_end(answer).size());
  answer += '\n';
  write_text(answer);
  answer.pop_back();
  switch (outcome_of(answer)) {
  case Outcome::succeeded:
    return {};
  case Outcome::refused:
    return std::unexpected(RunError::reported());
  case Outcome::unreadable:
    break;
  }
  return std::unexpected(RunError("Tolvane's answer could not be read (it is printed above)"));
}

std::expected<void, RunError> send_action(std::string_view action, std::vector<std::uint64_t> ids,
                                          bool json) {
  ipc::Envelope envelope;
  envelope.action = std::string(action);
  envelope.ids = std::move(ids);
  return send_and_print(std::move(envelope), json);
}

std::expected<void, RunError> send_status(bool json) {
  ipc::Envelope envelope;
  envelope.query = "list";
  return send_and_print(std::move(envelope), json);
}

std::expected<void, RunError> send_api(std::string_view state, bool json) {
  ipc::Envelope envelope;
  envelope.api = state == "on";
  return send_and_print(std::move(envelope), json);
}

std::expected<void, RunError> pair(bool json) {
  ipc::Envelope envelope;
  envelope.pair = true;
  std::string answer = TRY(exchange(envelope));
  if (auto refusal = read_error_answer(answer)) {
    if (json)
      write_text(std::string(text::trim_ascii(answer)) + "\n");
    else
      write_text(refusal->error + "\n", stderr);
    return std::unexpected(RunError::reported());
  }
  auto paired = read_pair_answer(answer);
  if (!paired)
    return std::unexpected(RunError(fmt::format("unexpected answer ({}): {}", paired.error(), answer)));
  if (json) {
    // The drawing is for eyes; a program gets the address it encodes.
    JsonObject record{{"code", paired->code}, {"minutes", paired->minutes}, {"urls", paired->urls}};
    if (!paired->urls.empty())
      record["pair_url"] = paired->urls.front() + "#pair=" + paired->code;
    if (paired->burnt)
      record["burnt"] =
          JsonObject{{"guesses", paired->burnt->guesses}, {"addresses", paired->burnt->addresses}};
    write_json_line(record);
    return {};
  }
  if (paired->burnt)
    write_text(
        fmt::format("The last code was used up by {} wrong guesses from {} addresses; this is a new one.\n",
                    paired->burnt->guesses, paired->burnt->addresses));
  // The program sends eight digits; a shorter code is shown whole.
  std::string_view code = paired->code;
  std::size_t head = std::min<std::size_t>(4, code.size());
  write_text(fmt::format("{}\nOpen {} on the phone (or scan the code above),\n"
                         "then enter the code {} {} (it works once, for {} minutes).\n",
                         paired->qr, fmt::join(paired->urls, "  or  "), code.substr(0, head),
                         code.substr(head), paired->minutes));
  return {};
}

} // namespace tov::cli
