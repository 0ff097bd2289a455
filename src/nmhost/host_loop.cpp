/*
 * Answers the browser's messages one at a time. host_loop reads a frame and passes its body to
 * handle_body, which parses it, notes the extension's version, loads the capture rules and calls
 * dispatch. dispatch picks one action: some are answered from the rules or the log alone, the
 * others build an envelope that deliver_request hands to the main program. Refusals and failed
 * deliveries come back as replies too, so what ends the loop is the end of input or an error from
 * reading, encoding or writing.
 */
#include "nmhost/host_loop.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "i18n/save.hpp"
#include "ipc/add_rules.hpp"
#include "ipc/browsers.hpp"
#include "ipc/datadir.hpp"
#include "nmhost/capture.hpp"
#include "nmhost/framing.hpp"
#include "nmhost/host_log.hpp"
#include "nmhost/message.hpp"
#include "nmhost/request.hpp"

namespace tov::nmhost {
namespace {

constexpr std::size_t k_seen_chars = 64;

// A field of the marker: what the extension sent, with no line break or tab
// that would make lines or fields of its own, and valid UTF-8 (the reader
// drops a file that is not).
std::string seen_field(std::string_view sent) {
  // Made valid UTF-8 before it is cleaned, and trimmed last, so that white space the earlier steps
  // leave at an end goes too.
  return std::string(text::trim(clean_text(utf8::sanitized(sent), k_seen_chars)));
}

// One line per browser with the extension's version it last sent; rewritten
// whole (through a temporary file) only when that pair changed.
void note_extension_seen(const std::optional<std::filesystem::path>& data_dir,
                         const std::string& sent_browser, const std::optional<std::string>& version) {
  // Cleaned before the comparison below, because the file holds cleaned names: a raw name could
  // miss its own line and cause a rewrite with each message.
  std::string browser = seen_field(sent_browser);
  if (!data_dir || browser.empty())
    return;
  std::string seen_version = seen_field(version.value_or(""));
  auto pairs = browsers::read_extension_seen(data_dir);
  for (const auto& [name, text] : pairs)
    if (name == browser && text == seen_version)
      return;
  // Drops each line of this browser before adding the new one, so the browser ends up with a
  // single line, now the last.
  std::erase_if(pairs, [&](const auto& pair) { return pair.first == browser; });
  pairs.emplace_back(browser, seen_version);
  std::string content;
  for (const auto& [name, text] : pairs)
    content += name + "\t" + text + "\n";
  std::error_code ec;
  // The error is not looked at: without the folder the save fails as well, and its result is
  // dropped, so the reply does not depend on the marker.
  std::filesystem::create_directories(*data_dir, ec);
  (void)i18n::save_atomic(*data_dir / "extension-seen", content);
}

Reply rules_reply(const CaptureRules& rules, const std::string& browser) {
  Reply reply = Reply::done();
  reply.version = std::string(k_host_version);
  reply.types = rules.auto_types;
  // Holds a reason when capture is off for this browser; `capture` is then false and `capture_off`
  // carries the reason's code.
  auto gate = rules.browser_gate(browser);
  reply.capture = !gate;
  reply.excluded_sites = rules.excluded_sites;
  reply.excluded_addresses = rules.excluded_addresses;
  reply.opened = rules.capture_opened;
  reply.min_kb = rules.capture_min_kb;
  if (gate)
    reply.capture_off = std::string(reason_code(*gate));
  return reply;
}

// Needs `message.declined` to be set, as it is read unchecked. A known code is logged as its full
// text and the site-access code as its own; other codes came from the extension as free text, so
// they are cleaned with a limit of 32 first. The reply is done whether or not the line could be
// written.
Reply log_notice(const Message& message, const std::string& browser) {
  const Notice& notice = *message.declined;
  std::string reason;
  if (auto known = reason_of_code(notice.why))
    reason = reason_text(*known);
  else if (notice.why == k_site_access_code)
    reason = k_site_access_text;
  else
    reason = clean_text(notice.why, 32);
  log_line(decline_line(browser, notice.site, notice.name, reason, message.private_));
  return Reply::done();
}

// The text without white space at its ends; none when nothing is left.
std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  std::string_view kept = text::trim(*text);
  if (kept.empty())
    return std::nullopt;
  return std::string(kept);
}

// Hands over only the links transfer_links returns; when none remain, the refusal comes without
// the program being started. An empty referrer or cookie text is left unset instead of being sent
// as an empty value.
Reply links_request(Message& message, const StartWaits& waits) {
  ipc::Envelope request;
  request.links = transfer_links(message.links);
  if (request.links.empty())
    return Reply::failed(why::refused, "no link TOV downloads");
  if (message.referrer && !message.referrer->empty())
    request.referer = message.referrer;
  if (message.cookies && !message.cookies->empty())
    request.cookies = message.cookies;
  request.user_agent = message.user_agent;
  request.private_ = message.private_;
  return deliver_request(request, waits);
}

// Checks the address first, then the rules, then the finished request, so the program is contacted
// only for a download that passed all three. A download the rules turn down is logged and answered
// with the reason's code in `declined`.
Reply download_request(Message& message, const CaptureRules& rules, const std::string& browser,
                       const StartWaits& waits) {
  if (!is_transfer_address(message.url))
    return Reply::failed(why::refused, "not an http(s) or ftp(s) URL");
  if (auto reason = rules.check_download(message)) {
    log_decline(browser, host_of(message.url), message.file_name(), reason_text(*reason), message.private_);
    Reply reply =
        Reply::failed(why::options, fmt::format("left to the browser by Options ({})", reason_name(*reason)));
    reply.declined = std::string(reason_code(*reason));
    return reply;
  }
  // The message is moved from here on, so the checks and the log line that read it have to come
  // before.
  ipc::Envelope request = to_channel_request(std::move(message));
  // The program refuses such a request too; said here, the browser hears
  // why without the program being started for it.
  if (auto checked = ipc::check_add_texts(request); !checked)
    return Reply::failed(why::refused, ipc::add_fault_text(checked.error()));
  return deliver_request(request, waits);
}

// The order of the tests decides when a message sets several fields: one with both `hello` and
// `links` gets the rules, and its links are ignored. A message that matches no test is taken as a
// download of its `url`.
Reply dispatch(Message& message, const CaptureRules& rules, const std::string& browser,
               const StartWaits& waits) {
  if (message.rules || message.hello)
    return rules_reply(rules, browser);
  if (message.declined)
    return log_notice(message, browser);
  if (message.panel)
    return Reply::done(rules.video_panel_allowed(message.url, browser));
  ipc::Envelope request;
  // A blank site does not count as a request: the message falls through to the tests below.
  if (auto site = non_blank(message.hide_site)) {
    request.panel_hide_site = std::move(site);
    return deliver_request(request, waits);
  }
  if (message.open_options) {
    // A page other than "general", or none, leads to the panels.
    request.show = message.page == "general" ? "options:general" : "options:panels";
    return deliver_request(request, waits);
  }
  // Sends the envelope with nothing filled in.
  if (message.open)
    return deliver_request(request, waits);
  if (auto site = non_blank(message.exclude_site)) {
    request.exclude_site = std::move(site);
    return deliver_request(request, waits);
  }
  if (!message.links.empty())
    return links_request(message, waits);
  if (message.video) {
    if (auto checked = ipc::check_address_text(message.url); !checked)
      return Reply::failed(why::refused, ipc::add_fault_text(checked.error()));
    auto video = video_page_request(message, rules, browser);
    // The error is a complete reply already, so it goes back as it is.
    return video ? deliver_request(*video, waits) : std::move(video.error());
  }
  return download_request(message, rules, browser, waits);
}

} // namespace

// A body that cannot be parsed is refused before the marker is touched. The rules are loaded for
// each message rather than kept between them, so none of this code holds on to old options.
Reply handle_body(std::string_view body, const StartWaits& waits) {
  auto message = read_message(body);
  if (!message)
    return Reply::failed(why::refused, std::move(message.error()));
  std::string browser = browser_name(message->user_agent, message->brands);
  auto data = ipc::data_dir();
  note_extension_seen(data, browser, message->v);
  CaptureRules rules = load_rules(data);
  return dispatch(*message, rules, browser, waits);
}

Result<void> host_loop(int in_fd, int out_fd, const StartWaits& waits) {
  while (true) {
    Incoming incoming = TRY(read_frame(in_fd));
    if (std::holds_alternative<InputEnd>(incoming))
      return {};
    // An oversized body has been read off the input by now, so the loop can refuse it and go on
    // with the next frame.
    Reply reply = std::holds_alternative<TooLarge>(incoming)
                      ? Reply::failed(why::too_large, fmt::format("a message of {} bytes",
                                                                  std::get<TooLarge>(incoming).length))
                      : handle_body(std::get<Frame>(incoming).body, waits);
    std::string text = TRY(write_reply(reply));
    TRY(write_frame(out_fd, text));
  }
}

} // namespace tov::nmhost
