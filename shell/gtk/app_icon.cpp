/*
 * Paints the critter face with cairo onto a 32-pixel ARGB surface, then streams the surface out as
 * PNG bytes. Every coordinate in the drawing assumes that 32 × 32 size.
 */
#include "gtk/app_icon.h"

#include <cairo.h>

#include <cmath>

namespace quibly::shell {
namespace {

constexpr int kSize = 32;

void circle(cairo_t* cr, double x, double y, double radius) {
  // A new sub-path stops cairo from joining each circle to the current point with a line, so
  // several circles can share one fill.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
}

void draw_face(cairo_t* cr) {
  // A pink plush ball, lit from the upper left.
  cairo_pattern_t* fur = cairo_pattern_create_radial(12, 11, 2, 16, 17, 15);
  // The gradient runs from a small circle at (12, 11) out to radius 15 around the ball's centre
  // (16, 17), which puts the bright spot up and to the left.
  cairo_pattern_add_color_stop_rgb(fur, 0, 0.99, 0.84, 0.89);
  cairo_pattern_add_color_stop_rgb(fur, 1, 0.91, 0.55, 0.67);
  circle(cr, 16, 17, 14);
  cairo_set_source(cr, fur);
  cairo_fill(cr);
  cairo_pattern_destroy(fur);
  // Cheeks.
  cairo_set_source_rgba(cr, 0.93, 0.36, 0.5, 0.45);
  circle(cr, 8.5, 20.5, 2.6);
  circle(cr, 23.5, 20.5, 2.6);
  cairo_fill(cr);
  // Eyes with a glint.
  cairo_set_source_rgb(cr, 0.11, 0.1, 0.09);
  circle(cr, 11.5, 16, 2.6);
  circle(cr, 20.5, 16, 2.6);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  circle(cr, 10.7, 15.1, 0.9);
  circle(cr, 19.7, 15.1, 0.9);
  cairo_fill(cr);
  // A small smile.
  cairo_set_source_rgb(cr, 0.11, 0.1, 0.09);
  cairo_set_line_width(cr, 1.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Cairo's y axis points down, so the arc from 0.15π to 0.85π runs along the bottom of the circle
  // and curves like a smile.
  cairo_arc(cr, 16, 19.5, 2, 0.15 * M_PI, 0.85 * M_PI);
  cairo_stroke(cr);
}

cairo_status_t append(void* out, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(out);
  bytes->insert(bytes->end(), data, data + length);
  // The callback always reports success, so every chunk lands in the vector.
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<unsigned char> app_icon_png() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  draw_face(cr);
  // The context goes once drawing ends; the surface keeps the pixels until the PNG is written from
  // it.
  cairo_destroy(cr);
  std::vector<unsigned char> png;
  cairo_surface_write_to_png_stream(surface, &append, &png);
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace quibly::shell
