#pragma once
// Confirming the Options dialog: only what the user changed in the dialog
// reaches the current settings, so changes made elsewhere while the dialog was
// open (window position, histories, a sign-in) survive.

#include <optional>

#include <nlohmann/json.hpp>

#include "app/settings/settings.hpp"

namespace tov::settings {

// Every key whose value in `edited` differs from its value in `at_opening`
// takes the edited value; every other key keeps the value of `current`.
// Structured keys are compared and taken whole. Secrets are compared as the
// secrets themselves. `kestrun_workspace` always keeps the current value.
// Never fails: should the merged record not read back, `edited` is taken.
Settings merge_edits(const Settings& current, const Settings& at_opening, const Settings& edited);
// The same merge, none when the merged record does not read back (so the
// caller can keep both sides instead of taking `edited` whole).
std::optional<Settings> merge_edits_checked(const Settings& current, const Settings& at_opening,
                                            const Settings& edited);

// JSON equality as the merge needs it: same type and contents, object keys
// in any order, a whole number never equal to a number with a fraction.
bool same_value(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

} // namespace tov::settings
