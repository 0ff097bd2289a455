/*
 * Turns the assistant's arguments into a request to add a download, sends it and words the answer.
 * The checks run before anything is sent: first the shared text rules, then the kind of address.
 * The answer is then sorted into pending, failed, or added, and each gets its own sentence.
 */
#include "mcp/add_tool.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/quote.hpp"
#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "ipc/add_rules.hpp"
#include "ipc/answer_words.hpp"

namespace tov::mcp {
namespace {

constexpr std::string_view k_magnet = "magnet:";
constexpr std::array<std::string_view, 4> k_schemes = {"http", "https", "ftp", "ftps"};

bool accepted(std::string_view address) {
  // Magnet links are recognised by prefix alone, in any letter case, and skip the URL parser,
  // which must find a host for the other schemes.
  if (address.size() >= k_magnet.size() && text::ascii_iequals(address.substr(0, k_magnet.size()), k_magnet))
    return true;
  auto parsed = url::Url::parse(address);
  return parsed && parsed->has_host() && std::ranges::find(k_schemes, parsed->scheme()) != k_schemes.end();
}

// Blank text counts as not given; other text is returned untrimmed.
std::optional<std::string> unless_blank(const std::optional<std::string>& given) {
  if (!given || text::trim(*given).empty())
    return std::nullopt;
  return given;
}

} // namespace

RunOutcome add_download(const SharedChannelCall& channel_call, const AddArgs& args) {
  std::string address(text::trim(args.url));
  ipc::Envelope request;
  request.url = address;
  request.dir = unless_blank(args.folder);
  request.name = unless_blank(args.file_name);
  request.later = args.later;
  request.silent = true;
  // The program refuses these too; said here, the assistant hears it at once
  // (and an address past the bound is not quoted back).
  if (auto checked = ipc::check_add_texts(request); !checked)
    return std::unexpected(
        fmt::format("Tolvane won't add this download: {}.", ipc::add_fault_text(checked.error())));
  if (!accepted(address))
    return std::unexpected(
        fmt::format("{} isn't an address Tolvane downloads: it takes http, https, ftp and ftps "
                    "addresses and magnet links.",
                    debug_quoted(address)));
  // Needed only to choose the wording of a pending answer.
  const bool magnet =
      text::ascii_iequals(address.substr(0, std::min(address.size(), k_magnet.size())), k_magnet);
  // The request is moved away here, so the messages below use `address`, the separate copy.
  auto answered = run_channel_request(channel_call, std::move(request));
  // Tested before expect_ok, since pending has its own reply. fmt::runtime puts off the format
  // check until the call, so both phrases must fit a single argument.
  if (answered && *answered == ipc::answer::pending)
    return fmt::format(fmt::runtime(magnet ? phrase::pending_torrent : phrase::pending_add), address);
  auto outcome = expect_ok(std::move(answered));
  if (!outcome)
    return outcome;
  if (args.later)
    return fmt::format("Added {} to the main queue (not started). list_downloads shows it.", address);
  return fmt::format("Added {} and started it. list_downloads shows its progress.", address);
}

} // namespace tov::mcp
