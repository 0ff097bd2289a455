/*
 * Supplies an account lookup that answers every address with a null unlocker.
 */
#include "cli/account_lookup.hpp"

namespace tov::cli {

AccountLookup direct_lookup() {
  return [](url::Url, download::EngineSettings) -> Task<LookupAnswer> {
    co_return std::shared_ptr<download::AccountUnlocker>();
  };
}

} // namespace tov::cli
