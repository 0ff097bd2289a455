/*
 * Holds the toolbar and options-page drawings as SVG fragments and wraps a chosen one in a
 * complete document. Picture numbers lead into two tables with a gap at 11, and the lookup always
 * yields a glyph. The fragments name no colours: they inherit the gradient stroke set on the
 * wrapper's root, so one drawing serves every pair of colours.
 */
#include "app/icons/toolbar_glyphs.hpp"

namespace tov::themeicons {

namespace {

// A macro because adjacent string literals join at compile time, which string_view constants do
// not. Both delete pictures start with this shape and add their own mark.
#define BIN "<path d=\"M4 7h16M9 7V4.5h6V7M6 7l1 13h10l1-13\"/>"
// The front square, with only the left and top edges of the one behind it. The queue pictures put
// their marks inside the front square, which spans 8 to 21 on both axes.
#define SQUARES                                                                                              \
  "<rect x=\"8\" y=\"8\" width=\"13\" height=\"13\" rx=\"2\"/><path d=\"M4 16V5a1 1 0 0 1 1-1h11\"/>"

} // namespace

// A row's position is its picture number, so inserting or moving rows renumbers pictures, and row
// 7 also serves as the fallback. Names must differ between rows, in both tables: resume and stop
// have the same colours, and only the name keeps their image addresses apart.
const std::array<ToolbarGlyph, 11> TOOLBAR_GLYPHS = {{
    {"tb-add-url", "add-url", "#9ad9b0", "#7fb4c0", "<path d=\"M12 5v14M5 12h14\"/>"},
    {"tb-add-torrent", "add-torrent", "#b07ad9", "#7d5fd0",
     "<path d=\"M5 3h4v9a3 3 0 0 0 6 0V3h4v9a7 7 0 0 1-14 0z\"/><path d=\"M5 7h4M15 7h4\"/>"},
    {"tb-resume", "resume", "#e2e2e2", "#b4b4b4",
     "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v9M8.5 12.5 12 16l3.5-3.5\"/>"},
    {"tb-stop", "stop", "#e2e2e2", "#b4b4b4",
     "<circle cx=\"12\" cy=\"12\" r=\"9\"/><rect x=\"9\" y=\"9\" width=\"6\" height=\"6\" rx=\"1.5\"/>"},
    {"tb-stop-all", "stop-all", "#e2e2e2", "#b4b4b4",
     "<path d=\"M8 13V6.5a1.5 1.5 0 0 1 3 0V12M11 11V5a1.5 1.5 0 0 1 3 0v6M14 11V6a1.5 1.5 0 0 1 3 0v7c0 "
     "4-2.5 "
     "7-6 7-3 0-4.5-2-6-4.5l-2-3.5a1.5 1.5 0 0 1 2.5-1.5L8 14\"/>"},
    {"tb-delete", "delete", "#e2e2e2", "#b4b4b4", BIN "<path d=\"M10 11v6M14 11v6\"/>"},
    {"tb-delete-completed", "delete-completed", "#df6a9c", "#8180c0", BIN "<path d=\"M9 13.5l2 2 4-4\"/>"},
    {"tb-options", "options", "#7883c2", "#9b84d0",
     "<circle cx=\"12\" cy=\"12\" r=\"3\"/><path d=\"M10.5 3h3l.5 2.5 1.8.8 2.2-1.4 2.1 2.1-1.4 2.2.8 1.8 "
     "2.5.5v3l-2.5"
     ".5-.8 1.8 1.4 2.2-2.1 2.1-2.2-1.4-1.8.8-.5 2.5h-3l-.5-2.5-1.8-.8-2.2 1.4-2.1-2.1 1.4-2.2-.8-1.8L3 "
     "13.5v-3l2.5-"
     ".5.8-1.8-1.4-2.2 2.1-2.1 2.2 1.4 1.8-.8z\"/>"},
    {"tb-scheduler", "scheduler", "#a986d2", "#c0957a",
     "<circle cx=\"12\" cy=\"13\" r=\"7.5\"/><path d=\"M5 3.5 2.5 6M19 3.5 21.5 6M9 13l2 2 4-4\"/>"},
    {"tb-start-queue", "start-queue", "#93b6f2", "#90c6b6",
     SQUARES "<path d=\"M14.5 10.5v7M11.5 14.5l3 3 3-3\"/>"},
    {"tb-stop-queue", "stop-queue", "#a2c2f2", "#c4688f",
     SQUARES "<rect x=\"12\" y=\"12\" width=\"5\" height=\"5\" rx=\"1\"/>"},
}};

// Row 0 is number 12 and row 10 is number 22, so the order matters here as well.
const std::array<ToolbarGlyph, 11> PAGE_GLYPHS = {{
    {"opt-general", "page-general", "#8fb8e8", "#7883c2",
     "<rect x=\"3\" y=\"4\" width=\"18\" height=\"12\" rx=\"1.5\"/><path d=\"M8 20h8M12 16v4\"/>"},
    {"opt-file-types", "page-file-types", "#9ad9b0", "#7fb4c0",
     "<path d=\"M6 3h8l4 4v14H6z\"/><path d=\"M14 3v4h4M9 12h6M9 16h6\"/>"},
    {"opt-save-to", "page-save-to", "#e8c46a", "#c0957a",
     "<path d=\"M3 7V5.5A1.5 1.5 0 0 1 4.5 4H9l2 2h8.5A1.5 1.5 0 0 1 21 7.5V18a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 "
     "1.5 0 0 1 3 18z\"/><path d=\"M12 9.5v6M9 12.5l3 3 3-3\"/>"},
    {"opt-downloads", "page-downloads", "#93b6f2", "#90c6b6",
     "<path d=\"M12 3v11M7.5 9.5 12 14l4.5-4.5M4 15v4.5h16V15\"/>"},
    {"opt-connection", "page-connection", "#a2c2f2", "#7d5fd0",
     "<circle cx=\"12\" cy=\"5\" r=\"2.5\"/><circle cx=\"5\" cy=\"19\" r=\"2.5\"/><circle cx=\"19\" "
     "cy=\"19\" r=\"2.5\"/><path d=\"M12 7.5v5M12 12.5 6.5 17M12 12.5l5.5 4.5\"/>"},
    {"opt-proxy", "page-proxy", "#b07ad9", "#7883c2",
     "<path d=\"M12 3 5 6v5c0 4.5 3 8 7 10 4-2 7-5.5 7-10V6z\"/><path d=\"M9 12l2 2 4-4\"/>"},
    {"opt-logins", "page-logins", "#e8c46a", "#df6a9c",
     "<circle cx=\"8\" cy=\"15\" r=\"4\"/><path d=\"M11 12l8-8M16 7l2.5 2.5M14 9l2 2\"/>"},
    {"opt-sounds", "page-sounds", "#9ad9b0", "#93b6f2",
     "<path d=\"M4 9.5h4l5-4.5v14l-5-4.5H4z\"/><path d=\"M16.5 9a4 4 0 0 1 0 6M19 6.5a7.5 7.5 0 0 1 0 "
     "11\"/>"},
    {"opt-regional", "page-regional", "#a986d2", "#c0957a",
     "<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v5l3.5 2\"/>"},
    {"opt-archives", "page-archives", "#c0957a", "#e8c46a",
     "<path d=\"M3.5 4h17v4.5h-17z\"/><path d=\"M5 8.5V20h14V8.5M10 12h4\"/>"},
    {"opt-remote", "page-remote", "#90c6b6", "#93b6f2",
     "<rect x=\"7\" y=\"2.5\" width=\"10\" height=\"19\" rx=\"2\"/><path d=\"M11 18.5h2\"/>"},
}};

const ToolbarGlyph& glyph_numbered(std::size_t number) {
  if (number < TOOLBAR_GLYPHS.size())
    return TOOLBAR_GLYPHS[number];
  // The lower bound is tested first because the subtraction is unsigned and would wrap round for
  // 11. Number 22 gives row 10; 23 gives 11, which is past the end.
  if (number >= k_first_page_glyph && number - k_first_page_glyph < PAGE_GLYPHS.size())
    return PAGE_GLYPHS[number - k_first_page_glyph];
  return TOOLBAR_GLYPHS[7]; // the options picture
}

std::string toolbar_document(const ToolbarGlyph& glyph, std::string_view start, std::string_view end) {
  std::string doc =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 24 24\" "
      "fill=\"none\" "
      "stroke=\"url(#g)\" stroke-width=\"1.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><defs>"
      "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"2\" y1=\"2\" x2=\"22\" y2=\"22\">"
      "<stop offset=\"0\" stop-color=\"";
  doc += start;
  doc += "\"/><stop offset=\"1\" stop-color=\"";
  doc += end;
  doc += "\"/></linearGradient></defs>";
  // The elements must stand inside the root to inherit its stroke, round caps and empty fill.
  doc += glyph.elements;
  doc += "</svg>";
  return doc;
}

} // namespace tov::themeicons
