#include "engine/pac/auto_config.hpp"

namespace tov::pac {

AutoConfigRunner::AutoConfigRunner(AddressLookups lookups)
    : lookups_(std::move(lookups)), answers_(std::make_shared<AnswerCache>()) {}

std::expected<Answer, ScriptError> AutoConfigRunner::find_proxy(std::string_view script,
                                                                const url::Url& target) const {
  Options options;
  options.host = system_host(lookups_);
  options.cache = answers_.get();
  return pac::find_proxy(script, target, options);
}

} // namespace tov::pac
