#include "engine/download/range_source.hpp"

namespace tov::download {

Task<std::optional<MovedRequest>> RangeSource::locate(TransferContext&) {
  co_return std::nullopt;
}

} // namespace tov::download
