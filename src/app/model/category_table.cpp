/*
 * Holds two process-wide lists, each behind its own reader-writer lock. Setters swap in a whole
 * new list and getters copy out under the shared lock, so no caller keeps a reference into a
 * table. An id obtained in one call may therefore be gone by the next.
 */
#include "app/model/category_table.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace tov::model {
namespace {

template <class T> class SharedList {
public:
  void replace(std::vector<T> list) {
    {
      std::unique_lock lock(mutex_);
      list_.swap(list);
    }
    // The old list is freed here, outside the lock.
  }

  // The plain auto return type drops references, so the result is a copy made while the lock is
  // held. The callback must not call replace on the same list, as that would deadlock.
  template <class Fn> auto read(Fn&& fn) const {
    std::shared_lock lock(mutex_);
    return fn(std::as_const(list_));
  }

private:
  mutable std::shared_mutex mutex_;
  std::vector<T> list_;
};

// Built on first use, so it is ready even for a call made during static initialization.
SharedList<CustomCategory>& custom_table() {
  static SharedList<CustomCategory> table;
  return table;
}

SharedList<BuiltinEdit>& edit_table() {
  static SharedList<BuiltinEdit> table;
  return table;
}

} // namespace

void set_custom_categories(std::vector<CustomCategory> categories) {
  custom_table().replace(std::move(categories));
}

std::optional<CustomCategory> custom_category(std::uint32_t id) {
  return custom_table().read([&](const std::vector<CustomCategory>& list) -> std::optional<CustomCategory> {
    auto found = std::ranges::find(list, id, &CustomCategory::id);
    if (found == list.end())
      return std::nullopt;
    return *found;
  });
}

std::vector<CustomCategory> custom_categories() {
  return custom_table().read([](const std::vector<CustomCategory>& list) { return list; });
}

std::vector<std::uint32_t> custom_category_ids() {
  return custom_table().read([](const std::vector<CustomCategory>& list) {
    std::vector<std::uint32_t> ids;
    ids.reserve(list.size());
    for (const CustomCategory& category : list)
      ids.push_back(category.id);
    return ids;
  });
}

void set_builtin_edits(std::vector<BuiltinEdit> edits) {
  edit_table().replace(std::move(edits));
}

std::optional<BuiltinEdit> builtin_edit(Category category) {
  return edit_table().read([&](const std::vector<BuiltinEdit>& list) -> std::optional<BuiltinEdit> {
    // Uses Category's own equality: for a built-in kind the id is ignored, for kind 7 it must
    // match too.
    auto found = std::ranges::find(list, category, &BuiltinEdit::category);
    if (found == list.end())
      return std::nullopt;
    return *found;
  });
}

} // namespace tov::model
