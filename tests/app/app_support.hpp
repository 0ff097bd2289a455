#pragma once
// An application object over a temporary data folder, without an engine
// (nothing starts) unless a test hands one in.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/core/app/app.hpp"
#include "store_support.hpp"

namespace tov::app::test {

inline model::Item plain_item(std::uint64_t id, model::Category category = {}) {
  model::Item item;
  item.id = id;
  item.url = "http://127.0.0.1/f" + std::to_string(id);
  item.file_name = "f" + std::to_string(id);
  item.dest = "/tmp/f" + std::to_string(id);
  item.category = category;
  return item;
}

// The window requests of one kind waiting for the window layer, in order.
template <class Request> std::vector<Request> waiting(const App& app) {
  std::vector<Request> found;
  for (const WindowRequest& request : app.window_requests.waiting())
    if (const auto* one = std::get_if<Request>(&request))
      found.push_back(*one);
  return found;
}

// The ids of the progress windows asked for so far, in order.
inline std::vector<std::uint64_t> progress_asked(const App& app) {
  std::vector<std::uint64_t> ids;
  for (const ProgressWindow& asked : waiting<ProgressWindow>(app))
    ids.push_back(asked.id);
  return ids;
}

class AppTest : public store::test::StoreTest {
protected:
  std::filesystem::path rss_path() const { return dir_ / "data" / "rss.json"; }

  std::unique_ptr<App> make(store::DownloadList list = {}, store::ListSaveSlot::Writer writer = {},
                            std::optional<ipc::QueueReceiver> automation = std::nullopt) {
    AppStart start;
    start.list = std::move(list);
    start.list_path = list_path();
    start.writer = std::move(writer);
    start.automation = std::move(automation);
    start.rss_path = rss_path();
    auto app = app_new(std::move(start)).value();
    app->downloads_dir = dir_ / "downloads";
    return app;
  }
};

} // namespace tov::app::test
