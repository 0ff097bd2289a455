#pragma once
// Private to engine/download: only its own files include this header.
// The naming services a download's part file uses in the running program:
// the process-wide registry of claimed targets and the file-name rules.
// Any thread.

#include "engine/download/part_file.hpp"

namespace tov::download {

const Naming& target_naming();

} // namespace tov::download
