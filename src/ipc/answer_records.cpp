#include "ipc/answer_records.hpp"

#include "base/utf8.hpp"

namespace tov::ipc {
namespace {

bool valid(const std::optional<std::string>& text) {
  return !text || utf8::is_valid(*text);
}

void make_valid(std::optional<std::string>& text) {
  if (text)
    make_texts_valid(*text);
}

} // namespace

bool texts_valid(const DownloadInfo& info) {
  return utf8::is_valid(info.file) && utf8::is_valid(info.url) && utf8::is_valid(info.path) &&
         utf8::is_valid(info.status) && valid(info.added) && utf8::is_valid(info.category) &&
         valid(info.error);
}

void make_texts_valid(std::string& text) {
  if (!utf8::is_valid(text))
    text = utf8::sanitized(text);
}

void make_texts_valid(DownloadInfo& info) {
  for (std::string* text : {&info.file, &info.url, &info.path, &info.status, &info.category})
    make_texts_valid(*text);
  make_valid(info.added);
  make_valid(info.error);
}

void make_texts_valid(ListAnswer& answer) {
  for (DownloadInfo& info : answer.downloads)
    make_texts_valid(info);
  for (QueueInfo& queue : answer.queues)
    make_texts_valid(queue.name);
  for (CategoryInfo& category : answer.categories) {
    make_texts_valid(category.key);
    make_texts_valid(category.name);
  }
}

void make_texts_valid(IdActionAnswer& answer) {
  for (Skipped& skipped : answer.skipped)
    make_texts_valid(skipped.why);
}

} // namespace tov::ipc
