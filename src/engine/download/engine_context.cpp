/*
 * Makes the program's shared context, supplies the text and the default for account lookups, and
 * ties a job's settings to the context. EngineContext::create makes the multi first and builds the
 * context only if that succeeds; with_context then puts the finished context into each settings
 * block it is given.
 */
#include "engine/download/engine_context.hpp"

#include <fmt/format.h>

#include "engine/download/http_failure.hpp"
#include "engine/download/reserved_paths.hpp"

namespace tov::download {

std::string AccountLookupError::message() const {
  if (kind == Kind::host_list)
    return fmt::format("{} didn't say which file hosts it takes ({})", service, detail);
  return detail;
}

// The null pointer is a successful answer, not an error. The constructor puts this lookup in place
// of an empty one, so account_lookup() can be called without a check.
AccountLookup direct_lookup() {
  return [](url::Url, EngineSettings) -> Task<LookupAnswer> { co_return std::shared_ptr<AccountUnlocker>(); };
}

// Members are initialised in the order the class declares them, and two depend on earlier ones:
// host_limits_ reads clock_, and resolver_options_ reads multi_. Keep both declared after what
// they read.
EngineContext::EngineContext(Runtime& runtime, std::shared_ptr<http::CurlMulti> multi, EngineParts parts)
    : runtime_(runtime), multi_(std::move(multi)), clock_(*parts.clock),
      host_limits_(parts.learn_host_limits ? std::make_shared<hosts::HostLimitTable>(clock_) : nullptr),
      auto_config_(std::move(parts.addresses), std::move(parts.pac_runner)),
      resolver_options_(dns::resolver_options_on(multi_)),
      account_lookup_(parts.account_lookup ? std::move(parts.account_lookup) : direct_lookup()),
      reserved_paths_(std::make_unique<naming::ReservedPaths>()) {}

// Defined here because the header only forward-declares ReservedPaths, and unique_ptr needs the
// complete type to delete it.
EngineContext::~EngineContext() = default;

std::expected<std::shared_ptr<const EngineContext>, EngineError> EngineContext::create(Runtime& runtime,
                                                                                       EngineParts parts) {
  auto multi = http::CurlMulti::create(runtime);
  if (!multi)
    return std::unexpected(classify_http_error(multi.error()));
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<const EngineContext>(
      new EngineContext(runtime, std::move(*multi), std::move(parts)));
}

proxy::Context EngineContext::proxy_context() const {
  return proxy::runner_context(auto_config_);
}

// `context` must not be null. The table may still be null afterwards, when the program did not ask
// to learn limits. The settings share ownership, so the context lives at least as long as they do.
EngineSettings with_context(EngineSettings settings, const EngineContextRef& context) {
  if (!settings.host_limits)
    settings.host_limits = context->host_limits();
  settings.context = context;
  return settings;
}

} // namespace tov::download
