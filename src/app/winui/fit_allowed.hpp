#pragma once
// The texts the text-fit audit lets be shortened, each with its reason: a
// text whose room is set by the window, not by the text. Such a text is
// known by where it is painted (a column of the list the user sizes, a field
// of fixed width that shows a user's file name), which the painting code
// names while it cuts, or by what it is (an address, a folder path, a
// system's error text). Every other text is laid out to fit whole, so the
// audit reports it when it is painted cut.
//
// Threads: any; the place named is the calling thread's.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tov::winui {

// Where a text is painted, for the places whose texts may be cut.
enum class CutPlace : std::uint8_t {
  anywhere,        // none of these places
  list_column,     // a cell of the download list, whose columns the user sizes
  file_name_field, // a user's file name in a field or label of fixed width
  shrunk_button,   // a label of a button that the window's width shrinks, whole under the pointer
  window_sized,    // a line whose room the window's width sets, whole under the pointer
  user_name,       // a name the user gives (a queue's) in a card of fixed width, whole under the pointer
};

// The reason a text cut at `place` may be cut; none for `anywhere`.
std::optional<std::string_view> place_reason(CutPlace place);

// The reason `whole` may be painted shortened wherever it is, when the
// table has one.
std::optional<std::string_view> allowed_cut(std::string_view whole);

// The texts cut on this thread while it lives are cut at `place`.
class CutsAt {
public:
  explicit CutsAt(CutPlace place);
  ~CutsAt();
  CutsAt(const CutsAt&) = delete;
  CutsAt& operator=(const CutsAt&) = delete;

private:
  CutPlace previous_;
};

// The place the innermost `CutsAt` of this thread names.
CutPlace current_cut_place();

} // namespace tov::winui
