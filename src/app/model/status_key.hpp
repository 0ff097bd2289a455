#pragma once
// A download state's untranslated name, "Waiting" ... "Error": the key its
// colour is looked up by, wherever a state is drawn (the list's badge, the
// details, the progress window's meter).

#include <string_view>

#include "app/model/item.hpp"

namespace tov::model {

constexpr std::string_view status_key(DownloadStatus status) {
  switch (status) {
  case DownloadStatus::queued:
    return "Waiting";
  case DownloadStatus::downloading:
    return "Downloading";
  case DownloadStatus::stopped:
    return "Stopped";
  case DownloadStatus::complete:
    return "Complete";
  case DownloadStatus::error:
    break;
  }
  return "Error";
}

} // namespace tov::model
