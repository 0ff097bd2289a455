/*
 * Turns the tools folder's records into the state behind each helper's row, and runs the check of
 * a picked program beside the UI. A caller builds the choice, which reads the programs in use at
 * once, then starts a check with check_picked and calls take_check until it returns true. The
 * worker and the UI meet in one ProbeSlot, read here under its mutex. Without a tools folder no
 * program is looked up, checked or recorded.
 */
#include "app/dialogs/helpers/helper_choice.hpp"

#include "app/core/video/tool_errors.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "base/thread.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::helpers {
namespace {

// The enum value is the index into in_use, so it has to stay within that array's three slots.
std::size_t row(tools::Helper helper) {
  return static_cast<std::size_t>(helper);
}

} // namespace

HelperChoice new_helper_choice() {
  return new_helper_choice(tools::tools_dir());
}

HelperChoice new_helper_choice(std::optional<std::filesystem::path> tools) {
  HelperChoice choice;
  choice.tools = std::move(tools);
  refresh(choice);
  return choice;
}

void refresh(HelperChoice& choice) {
  if (!choice.tools)
    return;
  for (tools::Helper helper : tools::k_helpers)
    choice.in_use[row(helper)] = tools::installed_program(choice.tools, helper);
}

std::string row_status(const HelperChoice& choice, tools::Helper helper) {
  if (choice.checking == helper)
    return std::string(i18n::tr("Checking the program..."));
  std::optional<tools::Installed> own;
  if (choice.tools)
    own = tools::installed_entry(*choice.tools, helper);
  // An own gallery-dl that is too old is told first, whatever in_use holds, so the row gives the
  // reason instead of a plain "Not installed yet".
  if (helper == tools::Helper::gallery_dl && own && tools::gallery::is_too_old(own->version))
    return i18n::format_named(
        i18n::tr("Your own program ({version}) is too old: TOV needs {oldest} or newer"),
        {{"version", own->version}, {"oldest", "1.20.0"}});
  const auto& in_use = choice.in_use[row(helper)];
  if (!in_use)
    return std::string(i18n::tr("Not installed yet"));
  if (own)
    return i18n::format_named(
        i18n::tr("Your own program: {path} ({version})"),
        {{"path", dialogs::path_line(in_use->exe.string())}, {"version", in_use->version}});
  bool managed = choice.tools && tools::read_current_record(*choice.tools, helper).has_value();
  if (!managed)
    return i18n::format_named(i18n::tr("Your system's: {path}"),
                              {{"path", dialogs::path_line(in_use->exe.string())}});
  return i18n::format_named(i18n::tr("Kestrun Download Manager's own copy, version {version}"),
                            {{"version", in_use->version}});
}

bool can_pick(const HelperChoice& choice) {
  return !choice.checking;
}

bool can_use_own_copy(const HelperChoice& choice, tools::Helper helper) {
  return !choice.checking && choice.tools && tools::installed_entry(*choice.tools, helper).has_value();
}

bool check_picked(HelperChoice& choice, tools::Helper helper, std::filesystem::path program,
                  std::function<void()> wake) {
  if (!choice.tools)
    return false;
  auto slot = std::make_shared<tools::ProbeSlot>();
  tools::ProbeRequest request{
      *choice.tools,   std::move(program),
      helper,          slot,
      std::move(wake), [](const tools::InstallError& error) { return errors::tools_message(error); }};
  // A worker: unnamed, with the workers' stack, let go.
  auto worker = tov::start_thread(
      {}, [request = std::move(request)]() mutable { tools::probe_helper_versions(std::move(request)); });
  if (!worker)
    return false; // no thread: the check is not run
  // Only a started thread changes the choice, so a failed start leaves an earlier check and its
  // error as they were. The worker has its own share of the slot, so replacing check_slot here
  // drops an earlier check's answer without waiting for it.
  worker->detach();
  choice.check_slot = std::move(slot);
  choice.checking = helper;
  choice.error.reset();
  return true;
}

bool take_check(HelperChoice& choice) {
  if (!choice.checking || !choice.check_slot)
    return false;
  // The outer optional tells whether the worker has answered; the inner one holds an error text,
  // or nothing when there is no error to show.
  std::optional<std::optional<std::string>> answer;
  {
    std::lock_guard lock(choice.check_slot->mutex);
    answer = std::exchange(choice.check_slot->answer, std::nullopt);
  }
  if (!answer)
    return false;
  choice.error = std::move(*answer);
  choice.check_slot.reset();
  choice.checking.reset();
  refresh(choice);
  return true;
}

void use_own_copy(HelperChoice& choice, tools::Helper helper) {
  if (!can_use_own_copy(choice, helper))
    return;
  tools::Programs programs = tools::read_programs_file(*choice.tools);
  choice.error.reset();
  // The file is written only if the helper has an entry. A failed write leaves its message in
  // choice.error, and the refresh below still runs.
  if (programs.entry(helper)) {
    programs.entry(helper).reset();
    if (auto written = tools::write_programs_file(*choice.tools, programs); !written)
      choice.error = errors::tools_message(written.error());
  }
  refresh(choice);
}

} // namespace tov::helpers
