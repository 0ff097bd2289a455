#include "tools/release.hpp"

namespace tov::tools {

bool is_checksums_asset(const Asset& asset) {
  return asset.name == k_checksums_asset;
}

} // namespace tov::tools
