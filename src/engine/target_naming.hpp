#pragma once
// The naming services a download's part file uses in the running program:
// the process-wide registry of claimed targets and the file-name rules.
// Any thread.

#include "engine/part_file.hpp"

namespace tov::download {

const Naming& target_naming();

} // namespace tov::download
