#pragma once
// The file-name services a download job hands to its part file and its
// finishing step: the process-wide registry of claimed targets and the name
// rules of the naming module.
//
// Any thread.

#include "engine/part_file.hpp"

namespace tov::download {

Naming job_naming();

} // namespace tov::download
