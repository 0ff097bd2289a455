#pragma once
// The proxy auto-config runner of one program: the scripts it runs see this
// computer's address through the program's own lookups, and their answers are
// kept in the runner's own cache. The program's engine context holds one.
//
// Threads: any; `find_proxy` blocks the calling thread while a script runs.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/url.hpp"
#include "engine/pac/pac.hpp"

namespace tov::pac {

class AutoConfigRunner {
public:
  explicit AutoConfigRunner(AddressLookups lookups = {});

  // FindProxyForURL of `script` for `target`, as pac::find_proxy runs it, with
  // this runner's address lookups and cache.
  std::expected<Answer, ScriptError> find_proxy(std::string_view script, const url::Url& target) const;

  const AddressLookups& lookups() const { return lookups_; }
  const AnswerCache& answers() const { return *answers_; }

private:
  AddressLookups lookups_;
  std::shared_ptr<AnswerCache> answers_;
};

} // namespace tov::pac
