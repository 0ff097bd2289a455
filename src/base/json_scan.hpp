#pragma once
// The quick way of filling a tape: one pass over text that is well formed, in
// plain code without the general parser's per-byte overhead. It gives exactly
// the tape the general parser gives; anything it does not take (a fault of any
// kind, nesting too deep, a number out of range) is left to the general
// parser, which also names the fault.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "base/json_reader.hpp"

namespace tov::json::detail {

// Fills the empty `tape` from `text` (without a byte-order mark) and returns
// true, or returns false with the tape in no particular state: discard it.
// The text must be shorter than 4 GiB.
bool scan_tape(std::string_view text, Tape& tape);

// Receives one element on a tape of its own (finished: `end` follows it).
// It may keep what the tape holds by swapping it for another tape, whose room
// the scan then uses for the next element.
using ElementSink = std::function<void(Tape& element)>;

// As scan_tape, except that the elements of the array under `key` in the
// top-level object do not go on the tape, where the array stands empty: each
// is handed to `sink` on a tape of its own as soon as it is read, in order,
// with the places of the whole text. A long array is then never held as
// tokens. Elements are handed out before the text is known to be well
// formed: on false, forget them with the tape.
bool scan_tape_handing_out(std::string_view text, Tape& tape, std::string_view key, const ElementSink& sink);

// As scan_tape_handing_out, the elements only checked: they are on no tape.
bool scan_tape_checking(std::string_view text, Tape& tape, std::string_view key);

// Puts the next bytes of a text into `room` and says how many; 0 at its end.
using TextSource = std::function<std::size_t(std::span<char> room)>;

// As scan_tape_handing_out, the text taken from `source` a piece at a time:
// only a few MiB of it are held at once. Besides the faults the other scans
// leave, a token longer than 1 MiB gives false; read such a text whole.
bool scan_stream_handing_out(const TextSource& source, Tape& tape, std::string_view key, const ElementSink& sink);

// Where a piece of a text stands in the whole text, for the places of the
// tokens read from it.
struct TextPlace {
  std::uint64_t offset = 0;     // of its first byte
  std::uint32_t line = 1;       // of its first byte
  std::uint64_t line_start = 0; // the offset of that line's first byte
};

// Receives a run of whole elements with the commas between them, as the
// text holds them, and the place of its first byte; `elements` lives for
// the call only. False stops the scan, which then gives false.
using RunSink = std::function<bool(std::string_view elements, const TextPlace& place)>;

// As scan_stream_handing_out, except that the elements of the array under
// `key` are not read here: the array is cut into runs of about `run_size`
// bytes, handed to `sink` in order, for scan_elements to read (on other
// threads); only scan_elements finds their faults. A run ends at a closing
// brace that begins its line after four spaces and is followed by a comma or
// a line break, as the list writer closes its elements: a raw line break
// stands in no string, so such a brace is the text's own, and one that
// closes something inside an element leaves a run scan_elements refuses. A
// text not laid out so, or a run too long for the window, gives false as a
// fault does: read it with scan_stream_handing_out.
bool scan_stream_cutting(const TextSource& source, Tape& tape, std::string_view key, std::size_t run_size,
                         const RunSink& sink);

// The elements of a run scan_stream_cutting handed out, each handed to
// `sink` on a tape of its own as scan_stream_handing_out hands it, with the
// same places and limits. False when the run is not whole elements (a cut
// that fell inside one) or does not scan.
bool scan_elements(std::string_view elements, const TextPlace& place, const ElementSink& sink);

// The general parser alone, without the quick pass Tape::parse tries first
// (for tests that compare the two).
Tape parse_generally(std::string_view text);

} // namespace tov::json::detail
