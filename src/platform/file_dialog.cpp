/*
 * Answers each dialog request at once with no path, which the inherited ask passes on as a cancel,
 * not as NoDialog.
 */
#include "platform/file_dialog.hpp"

namespace tov::platform {
namespace {

class NoDialogs final : public FileDialogs {
public:
  std::optional<std::filesystem::path> show(const DialogRequest&) override { return std::nullopt; }
};

} // namespace

std::shared_ptr<FileDialogs> no_file_dialogs() {
  return std::make_shared<NoDialogs>();
}

} // namespace tov::platform
