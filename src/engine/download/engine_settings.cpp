/*
 * The default values themselves are the member initialisers in the header.
 */
#include "engine/download/engine_settings.hpp"

namespace tov::download {

EngineSettings default_settings() {
  return EngineSettings{};
}

} // namespace tov::download
