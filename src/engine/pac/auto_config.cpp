/*
 * Gives each call a fresh Options, with default limits and the system clock, and leaves the run
 * itself to pac::find_proxy.
 */
#include "engine/pac/auto_config.hpp"

namespace tov::pac {

AutoConfigRunner::AutoConfigRunner(AddressLookups lookups, std::filesystem::path runner)
    : lookups_(std::move(lookups)), runner_(runner.empty() ? default_runner_path() : std::move(runner)),
      answers_(std::make_shared<AnswerCache>()), scripts_(std::make_shared<ScriptStore>()) {}

std::expected<Answer, ScriptError> AutoConfigRunner::find_proxy(std::string_view script,
                                                                const url::Url& target) const {
  Options options;
  options.host = system_host(lookups_);
  // Borrowed pointer: answers_ keeps the cache alive while the call blocks.
  options.cache = answers_.get();
  options.runner = runner_;
  return pac::find_proxy(script, target, options);
}

} // namespace tov::pac
