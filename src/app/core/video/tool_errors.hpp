#pragma once
// The one user-facing sentence of a helper install's failure, translated.
//
// Threads: any.

#include <string>

#include "tools/install_error.hpp"

namespace tov::errors {

std::string tools_message(const tools::InstallError& error);

} // namespace tov::errors
