#include "engine/download/state_file.hpp"

namespace tov::download {

std::optional<i18n::FileIdentity> StateFile::own() const {
  std::lock_guard lock(mutex_);
  return own_;
}

std::expected<void, i18n::IoError> StateFile::save(const state::ResumeState& state) {
  // A file of ours that someone deleted is written anew; that is what the
  // save does when the file it may replace is gone.
  auto saved = state::detail::save_resume_state(calls_->saves, state, path_, own());
  if (!saved)
    return std::unexpected(std::move(saved).error());
  std::lock_guard lock(mutex_);
  own_ = *saved;
  return {};
}

void StateFile::remove() {
  const auto mine = own();
  if (mine && i18n::regular_file_at(path_) == mine)
    (void)calls_->files.unlink(path_.c_str());
  std::lock_guard lock(mutex_);
  own_.reset();
}

bool StateFile::on_disk() const {
  const auto mine = own();
  return mine && i18n::regular_file_at(path_) == mine;
}

} // namespace tov::download
