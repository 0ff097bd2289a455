#include "nmhost/handover.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "base/white_space.hpp"
#include "ipc/client.hpp"
#include "platform/detached.hpp"
#include "platform/spawn.hpp"

namespace tov::nmhost {
namespace {

using Clock = std::chrono::steady_clock;

bool g_safari_mode = false;

bool is_http_page(std::string_view address) {
  return address.size() >= 7 && (address.starts_with("http://") || address.starts_with("https://"));
}

// The reply for a program that was reached, or none when it was not.
std::optional<Reply> reached(const std::expected<void, ipc::ChannelError>& outcome) {
  if (outcome)
    return Reply::done();
  if (outcome.error().kind() == ipc::ChannelErrorKind::not_running)
    return std::nullopt;
  // Running but with every place taken: starting it again would not help.
  if (outcome.error().kind() == ipc::ChannelErrorKind::busy)
    return Reply::failed(why::refused, outcome.error().message());
  const std::string& answer = outcome.error().detail();
  return Reply::failed(answer.starts_with("too-large") ? why::too_large : why::refused, answer);
}

// How long a program that closed the channel without an answer is given to
// end, which tells that it did not start: a program that fails its start
// ends once its channel has stopped, which gives a line it took up to the
// 2 s the answer may take.
constexpr auto k_end_wait = std::chrono::milliseconds(3000);

Reply not_running(std::string text) {
  return Reply::failed(why::not_running, std::move(text));
}

std::expected<std::filesystem::path, std::string> main_program() {
  auto own = platform::own_program_resolved();
  if (!own)
    return std::unexpected(own.error().message());
  if (!own->has_parent_path())
    return std::unexpected(std::string("no exe dir"));
  std::filesystem::path folder = own->parent_path();
  std::ifstream file(folder / "app-path", std::ios::binary);
  std::ostringstream text;
  if (file)
    text << file.rdbuf();
  std::string content = text.str();
  std::string_view named = text::trim(content);
  if (!named.empty())
    return std::filesystem::path(std::string(named));
  return folder / "tolvane";
}

// "Tolvane did not start", with what the program said on its standard error
// as it ended: its last "Error: " line without the word ("no display to open
// windows on"), else its last line.
std::string did_not_start(std::string_view said) {
  constexpr std::string_view k_error = "Error: ";
  std::string_view last, last_error;
  while (!said.empty()) {
    const std::size_t end = std::min(said.find('\n'), said.size());
    const std::string_view line = text::trim(said.substr(0, end));
    said.remove_prefix(std::min(end + 1, said.size()));
    if (line.starts_with(k_error))
      last_error = line.substr(k_error.size());
    if (!line.empty())
      last = line;
  }
  const std::string_view told = last_error.empty() ? last : last_error;
  if (told.empty())
    return "Tolvane did not start";
  return fmt::format("Tolvane did not start: {}", told);
}

[[maybe_unused]] std::optional<std::chrono::milliseconds> number_ms(std::string_view text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::chrono::milliseconds(std::stol(std::string(text)));
}

} // namespace

StartWaits StartWaits::from_env() {
  StartWaits waits;
#ifdef TOV_NMHOST_TEST_WAITS
  const char* given = std::getenv("TOV_NMHOST_START_WAITS");
  if (!given)
    return waits;
  std::string_view text = given;
  std::size_t comma = text.find(',');
  auto give_up = number_ms(text.substr(0, comma));
  auto grace = comma == std::string_view::npos ? std::nullopt : number_ms(text.substr(comma + 1));
  if (give_up && grace) {
    waits.give_up = *give_up;
    waits.ended_grace = *grace;
  }
#endif
  return waits;
}

std::expected<ipc::Envelope, Reply> video_page_request(const Message& message, const CaptureRules& rules,
                                                       std::string_view browser) {
  const std::string& page = message.url;
  if (!is_http_page(page))
    return std::unexpected(Reply::failed(why::refused, "not an http(s) page"));
  if (!message.explicit_ && !rules.video_panel_allowed(page, browser))
    return std::unexpected(Reply::failed(why::options, "the video button is off here"));
  ipc::Envelope request;
  bool from_src = message.src && is_http_page(*message.src);
  request.video_page = from_src ? *message.src : page;
  if (from_src)
    request.referer = page;
  else if (message.referrer && !message.referrer->empty())
    request.referer = message.referrer;
  if (message.cookies && !message.cookies->empty())
    request.cookies = message.cookies;
  request.cookie_jar = message.cookie_jar;
  request.user_agent = message.user_agent;
  if (message.title && !text::trim(*message.title).empty())
    request.video_title = message.title;
  request.private_ = message.private_;
  return request;
}

void set_safari_mode() {
  g_safari_mode = true;
}

Reply deliver_request(const ipc::Envelope& request, const StartWaits& waits) {
  if (auto reply = reached(ipc::hand_over(request)))
    return std::move(*reply);
  if (g_safari_mode) {
    // Safari's host is started from inside the application bundle, which
    // holds the program; Linux has no such bundles ("/usr/bin/open" is
    // another program here), so a program that is not running stays so.
    auto own = platform::own_program_resolved();
    if (!own)
      return not_running(own.error().message());
    return not_running(fmt::format("{} is in no app", own->string()));
  }
  auto program = main_program();
  if (!program)
    return not_running(std::move(program.error()));
  // What the program says while it starts is kept, so that a program that
  // ends at once (no display to open a window on) is told in its own words.
  platform::ErrorCapture said = platform::ErrorCapture::make();
  auto started = platform::start_detached(*program, {}, std::nullopt, said.fd());
  if (!started)
    return not_running(fmt::format("cannot start {}: {}", program->string(), started.error().message()));
  auto start = Clock::now();
  bool ended = false;
  while (Clock::now() - start < waits.give_up) {
    std::this_thread::sleep_for(waits.retry);
    const auto outcome = ipc::hand_over(request);
    if (auto reply = reached(outcome)) {
      // A program that took the line and ended without an answer (it could
      // not open its window) did not start: its own words say why.
      if (!outcome && platform::has_ended_within(*started, k_end_wait)) {
        ended = true;
        break;
      }
      said.close_to_writes();
      return std::move(*reply);
    }
    ended = platform::has_ended(*started);
    if (ended && Clock::now() - start > waits.ended_grace)
      break;
  }
  said.close_to_writes();
  // A program still starting has not said its last word.
  return not_running(ended ? did_not_start(said.text()) : did_not_start({}));
}

} // namespace tov::nmhost
