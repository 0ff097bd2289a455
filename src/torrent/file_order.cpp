/*
 * Orders file paths by comparing them component by component. `path_listed_before` splits both
 * paths, folds each pair of names and leaves the choice between folder and file to
 * `listed_before`.
 */
#include "torrent/file_order.hpp"

#include <string>

#include "base/text_case.hpp"

namespace tov::torrent {

// The parts are views into `path`, so its text must outlive them.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last component is added too.
  for (std::size_t i = 0; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (i > start)
        parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

bool listed_before(bool a_folder, std::string_view a_key, bool b_folder, std::string_view b_key) {
  if (a_folder != b_folder)
    return a_folder;
  // Compared as bytes, unsigned.
  return a_key < b_key;
}

bool path_listed_before(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> left = path_components(a);
  const std::vector<std::string_view> right = path_components(b);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    // A component with another after it is a folder: in "a/b.txt", "a" is one and "b.txt" is not.
    const bool left_folder = i + 1 < left.size();
    const bool right_folder = i + 1 < right.size();
    const std::string left_key = text::lower(left[i]);
    const std::string right_key = text::lower(right[i]);
    if (left_folder != right_folder || left_key != right_key)
      return listed_before(left_folder, left_key, right_folder, right_key);
    // Names alike but for case: by their bytes, so that the order is whole.
    if (left[i] != right[i])
      return left[i] < right[i];
  }
  // Reached when all components match, giving false for equal paths, or when a path has no
  // components and so comes first.
  return left.size() < right.size();
}

} // namespace tov::torrent
