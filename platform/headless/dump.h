// Framebuffer dumps: an indexed PNG to look at, and an exact colour-index
// text form to compare ("VLKI 640 480", then per row runs "colour*count").
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

bool dump_png(const std::string &path, const uint8_t *pixels);
// The top-left w x h of a framebuffer as a PNG, each pixel scale x scale.
bool dump_png_area(const std::string &path, const uint8_t *pixels, int w, int h, int scale);
bool dump_idx(const std::string &path, const uint8_t *pixels);
// Reads an idx dump into 640 x 480 indices; false if it is not one.
bool read_idx(const std::string &path, uint8_t *pixels);

// The rows of an image of w x h indices as those runs, one line a row.
void write_runs(std::ostream &out, const uint8_t *pixels, int w, int h);
// Reads such rows back; false if they are not exactly w x h indices 0..15.
bool read_runs(std::istream &in, uint8_t *pixels, int w, int h);
