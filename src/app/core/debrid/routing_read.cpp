/*
 * Builds a fresh routing view from the application's present state at each call, and picks a
 * download's unlocker from that same view.
 */
#include "app/core/debrid/routing_read.hpp"

#include "app/core/app/app.hpp"
#include "app/core/debrid/debrid_accounts.hpp"

namespace tov::app {

debrid::RoutingView read_routing(const App& app) {
  // While the application has no debrid part, a new table takes its place.
  debrid::RoutingView view{
      app.debrid ? app.debrid->table : debrid::new_account_table(), {}, app.settings.debrid_on};
  for (const auto& account : app.settings.debrid_accounts)
    view.labels.emplace_back(account.id, account.user);
  return view;
}

std::shared_ptr<download::AccountUnlocker> read_unlocker(const App& app, const url::Url& address,
                                                         bool direct) {
  return debrid::unlocker_unless_direct(read_routing(app), address, direct);
}

} // namespace tov::app
