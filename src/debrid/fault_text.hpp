#pragma once
// The sentence a user reads for a service's refusal: one template per fault
// kind, in one table, translated by its English text and filled with the
// service's name (and, for the two kinds that carry one, the fault's text as
// a left-to-right isolate). The account window, the download rows and the
// cloud transfers all read them from here.
//
// Threads: any (pure functions of the arguments and the current language).

#include <string>
#include <string_view>

#include "debrid/faults.hpp"
#include "engine/core/engine_error.hpp"

namespace tov::debrid {

// The English template of a kind ("{service}: sign in again (Options → Accounts)").
std::string_view fault_template(download::ServiceFault::Kind kind);

// The translated sentence for `fault` at `service` (a display name).
std::string fault_sentence(std::string_view service, const download::ServiceFault& fault);

// As fault_sentence; a host the service does not take reads "not supported
// by this service", without the service's name.
std::string error_sentence(std::string_view service, const DebridError& error);

} // namespace tov::debrid
