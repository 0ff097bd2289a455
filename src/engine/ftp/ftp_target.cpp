/*
 * Builds and destroys the target where Session and FtpTransfer are complete.
 */
#include "engine/ftp/ftp_target.hpp"

#include "engine/ftp/ftp_session.hpp"
#include "engine/ftp/ftp_transfer.hpp"

namespace tov::ftp {

FtpTarget::FtpTarget() = default;

FtpTarget::~FtpTarget() = default;

} // namespace tov::ftp
