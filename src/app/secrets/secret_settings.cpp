/*
 * Turns a debrid service into its display name; a value outside the enum falls back to
 * "Real-Debrid".
 */
#include "app/secrets/secret_settings.hpp"

namespace tov::secrets {

std::string_view debrid_display_name(DebridService service) {
  switch (service) {
  case DebridService::real_debrid:
    return "Real-Debrid";
  case DebridService::all_debrid:
    return "AllDebrid";
  case DebridService::premiumize:
    return "Premiumize";
  }
  return "Real-Debrid";
}

} // namespace tov::secrets
