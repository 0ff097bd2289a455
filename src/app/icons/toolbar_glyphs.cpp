#include "app/icons/toolbar_glyphs.hpp"

namespace tov::themeicons {

namespace {

#define BIN "<path d=\"M4 7h16M9 7V4.5h6V7M6 7l1 13h10l1-13\"/>"
#define SQUARES                                                                                              \
  "<rect x=\"8\" y=\"8\" width=\"13\" height=\"13\" rx=\"2\"/><path d=\"M4 16V5a1 1 0 0 1 1-1h11\"/>"

} // namespace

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
  doc += glyph.elements;
  doc += "</svg>";
  return doc;
}

} // namespace tov::themeicons
