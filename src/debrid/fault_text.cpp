/*
 * Turns a fault into the sentence a user reads. fault_template picks the English text by the
 * kind's number, fault_sentence translates that text and fills its placeholders, and
 * error_sentence stands in front of it to answer for an unsupported host, which has no fault to
 * look up. The table is constant and its order is checked at compile time, so nothing is kept
 * between calls.
 */
#include "debrid/fault_text.hpp"

#include <array>
#include <utility>

#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::debrid {
namespace {

using Kind = download::ServiceFault::Kind;

// In the order of the kinds.
constexpr std::array<std::pair<Kind, std::string_view>, 16> k_templates{{
    {Kind::sign_in, "{service}: sign in again (Options → Accounts)"},
    {Kind::needs_approval, "{service} asks you to allow this computer first: see its email"},
    {Kind::account_blocked, "{service}: the account is locked or not activated"},
    {Kind::not_premium, "{service}: this needs a premium account"},
    {Kind::host_down, "{service} can't reach this file host right now; TOV will try again later"},
    {Kind::limit_reached, "{service}: your limit for this file host is used up for now"},
    {Kind::too_many_active, "{service}: too many downloads at once through your account; TOV will try again"},
    {Kind::ip_refused, "{service} refuses this connection (a VPN or server address?)"},
    {Kind::file_unavailable, "{service}: the file is gone or unavailable on the file host"},
    {Kind::file_refused, "{service} won't give this file"},
    {Kind::password_needed, "{service}: this file is password-protected"},
    {Kind::too_many_requests, "{service} asks to slow down; TOV will try again in a minute"},
    {Kind::service_down, "{service} is not responding; try again later"},
    {Kind::torrent_unavailable,
     "{service} can't get this torrent: nobody shares it, or its link can't be read"},
    {Kind::unsafe_name, "A file of this torrent can't be saved safely: {name}"},
    {Kind::other, "{service}: {message}"},
}};

// The lookup uses the kind's number as the row's position, so a row out of place would show the
// wrong sentence; this stops the build instead.
static_assert([] {
  for (std::size_t n = 0; n < k_templates.size(); ++n)
    if (static_cast<std::size_t>(k_templates[n].first) != n)
      return false;
  return true;
}());

} // namespace

std::string_view fault_template(Kind kind) {
  auto index = static_cast<std::size_t>(kind);
  // A number past the table's end gets the last row, "{service}: {message}", so the lookup never
  // reads outside the array.
  return index < k_templates.size() ? k_templates[index].second : k_templates.back().second;
}

std::string fault_sentence(std::string_view service, const download::ServiceFault& fault) {
  // The same isolated text is offered under both names; a template holds at most one of them.
  std::string text = i18n::isolate_bidi(i18n::left_to_right_isolate, fault.text);
  return i18n::format_named(i18n::tr(fault_template(fault.kind)),
                            {{"service", service}, {"name", text}, {"message", text}});
}

std::string error_sentence(std::string_view service, const DebridError& error) {
  if (std::holds_alternative<HostUnsupported>(error))
    return std::string(i18n::tr("not supported by this service"));
  return fault_sentence(service, std::get<download::ServiceFault>(error));
}

} // namespace tov::debrid
