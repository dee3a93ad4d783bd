// Framebuffer dumps for tests and people.
#include "headless/dump.h"
#include "machine/vga.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

// Writes a framebuffer, one byte per pixel, either as a paletted PNG or as run-length text, and
// parses the text back. The whole-screen PNG is the area dump at scale 1. The idx functions add
// and check a header line around the run functions, which work on any stream and take rows packed
// w apart.
bool dump_png(const std::string &path, const uint8_t *pixels)
{
    return dump_png_area(path, pixels, vga::W, vga::H, 1);
}

bool dump_png_area(const std::string &path, const uint8_t *pixels, int w, int h, int scale)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row((size_t)(w * scale));
    // libpng reports errors by jumping back here, so row is built before this point and both
    // failures share one cleanup. A null info short-circuits before png is used.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w * scale, h * scale, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color pal[16];
    for (int i = 0; i < 16; i++)
        pal[i] = {vga::palette[i][0], vga::palette[i][1], vga::palette[i][2]};
    png_set_PLTE(png, info, pal, 16);
    png_write_info(png, info);
    for (int y = 0; y < h * scale; y++) {
        // Source rows lie vga::W apart even when w is smaller. At scale 2, output rows 0 and 1
        // both read source row 0.
        const uint8_t *src = pixels + y / scale * vga::W;
        for (int x = 0; x < w * scale; x++)
            row[x] = src[x / scale];
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

void write_runs(std::ostream &out, const uint8_t *pixels, int w, int h)
{
    for (int y = 0; y < h; y++) {
        const uint8_t *row = pixels + y * w;
        for (int x = 0; x < w;) {
            int n = 1;
            while (x + n < w && row[x + n] == row[x])
                n++;
            // A row 7 7 7 0 becomes "7*3 0*1".
            out << (x ? " " : "") << int(row[x]) << '*' << n;
            x += n;
        }
        out << '\n';
    }
}

bool read_runs(std::istream &in, uint8_t *pixels, int w, int h)
{
    std::string line;
    for (int y = 0; y < h; y++) {
        if (!std::getline(in, line))
            return false;
        std::istringstream row(line);
        int x = 0, c, n;
        char star;
        while (row >> c >> star >> n) {
            if (star != '*' || c < 0 || c > 15 || n < 1 || x + n > w)
                return false;
            for (int i = 0; i < n; i++)
                pixels[y * w + x++] = (uint8_t)c;
        }
        // A short row is refused; pixels stored before a failure stay changed.
        if (x != w)
            return false;
    }
    return true;
}

bool dump_idx(const std::string &path, const uint8_t *pixels)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "VLKI " << vga::W << ' ' << vga::H << '\n';
    write_runs(out, pixels, vga::W, vga::H);
    // Closing flushes, so a late write error still reaches the result.
    out.close();
    return bool(out);
}

bool read_idx(const std::string &path, uint8_t *pixels)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0;
    if (!(in >> magic >> w >> h) || magic != "VLKI" || w != vga::W || h != vga::H)
        return false;
    std::string rest;
    // Extraction stops before the header's newline; left there, it would read as an empty first
    // row.
    std::getline(in, rest);
    return read_runs(in, pixels, w, h);
}
