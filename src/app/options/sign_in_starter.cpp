/*
 * Binds the app to two callbacks, one starting a browser sign-in and one a token sign-in, each of
 * which builds a job and hands it to the debrid worker functions.
 */
#include "app/options/sign_in_starter.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "debrid/sign_in.hpp"
#include "debrid/sign_in_worker.hpp"

namespace tov::app {

// Both callbacks hold the app by reference, so it must outlive the returned starter and its
// copies.
options::SignInStarter sign_in_starter(App& app) {
  options::SignInStarter start;
  start.browser = [&app](debrid::Service service, std::shared_ptr<debrid::SignInShared> flow,
                         std::shared_ptr<std::atomic<bool>> cancel, debrid::Repaint repaint) {
    debrid::start_browser_sign_in(sign_in_job(app, service, std::move(flow), std::move(repaint)),
                                  std::move(cancel), debrid::default_page_opener());
  };
  start.token = [&app](debrid::Service service, std::shared_ptr<debrid::SignInShared> flow, std::string token,
                       debrid::Repaint repaint) {
    debrid::start_token_sign_in(sign_in_job(app, service, std::move(flow), std::move(repaint)),
                                std::move(token));
  };
  return start;
}

} // namespace tov::app
