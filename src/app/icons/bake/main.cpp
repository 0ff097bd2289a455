// Build-time tool: renders SVG artwork to PNG files at its own size.
// Reads "input.svg output.png" lines from the file named by its argument.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool render(const std::string& in, const std::string& out) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(in.c_str(), &error);
  if (!handle) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), error ? error->message : "unreadable");
    if (error)
      g_error_free(error);
    return false;
  }
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w < 1 || h < 1) {
    std::fprintf(stderr, "%s: no size in pixels\n", in.c_str());
    g_object_unref(handle);
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, w, h};
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (!ok)
    std::fprintf(stderr, "%s: %s\n", in.c_str(), error ? error->message : "cannot render");
  else
    ok = cairo_surface_write_to_png(surface, out.c_str()) == CAIRO_STATUS_SUCCESS;
  if (error)
    g_error_free(error);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
    return 2;
  }
  std::ifstream list(argv[1]);
  std::string in, out;
  int failed = 0;
  while (list >> in >> out)
    if (!render(in, out)) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      ++failed;
    }
  return failed ? 1 : 0;
}
