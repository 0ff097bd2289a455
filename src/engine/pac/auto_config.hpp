#pragma once
// The proxy auto-config runner of one program: the runner program it starts
// for each script, the address lookups its scripts see this computer
// through, its own cache of their answers and its own store of fetched
// scripts. The program's engine context holds one; copies share the cache
// and the store.
//
// Threads: any; `find_proxy` blocks the calling thread while a script runs.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/url.hpp"
#include "engine/pac/pac.hpp"
#include "engine/pac/pac_store.hpp"

namespace tov::pac {

class AutoConfigRunner {
public:
  // `runner` empty: tolvane-pac beside the running program.
  explicit AutoConfigRunner(AddressLookups lookups = {}, std::filesystem::path runner = {});

  // FindProxyForURL of `script` for `target`, as pac::find_proxy runs it, with
  // this runner's program, address lookups and cache.
  std::expected<Answer, ScriptError> find_proxy(std::string_view script, const url::Url& target) const;

  const AddressLookups& lookups() const { return lookups_; }
  const std::filesystem::path& runner() const { return runner_; }
  const AnswerCache& answers() const { return *answers_; }
  // The scripts fetched for this program, by the address they came from.
  const std::shared_ptr<ScriptStore>& scripts() const { return scripts_; }

private:
  AddressLookups lookups_;
  std::filesystem::path runner_;
  std::shared_ptr<AnswerCache> answers_;
  std::shared_ptr<ScriptStore> scripts_;
};

} // namespace tov::pac
