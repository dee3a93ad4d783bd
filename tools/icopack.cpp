// Packs PNG images into a Windows icon (.ico): the 256 pixel one kept as
// PNG, as icons have allowed since Windows Vista, the smaller ones as the
// 32-bit bitmaps every reader of icons knows (wine shows a small PNG image of
// an icon as a black square).
//   icopack OUT.ico IMAGE.png...
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void put16(std::string &s, unsigned v)
{
    s += (char)(v & 0xFF);
    s += (char)(v >> 8 & 0xFF);
}

void put32(std::string &s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

uint32_t be32(const std::string &s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8 |
           (uint8_t)s[at + 3];
}

// An icon's bitmap: the header (height doubled for the mask), BGRA rows from
// the bottom up, then the mask, all clear, since the alpha says it all.
bool to_bitmap(const std::string &png, std::string *out)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> bgra(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr))
        return false;
    uint32_t w = image.width, h = image.height, mask_row = (w + 31) / 32 * 4;
    std::string &b = *out;
    b.clear();
    put32(b, 40);
    put32(b, w);
    put32(b, 2 * h);
    put16(b, 1);  // planes
    put16(b, 32); // bits a pixel
    put32(b, 0);  // no compression
    put32(b, w * h * 4 + mask_row * h);
    for (int i = 0; i < 4; i++)
        put32(b, 0);
    for (uint32_t y = h; y-- > 0;)
        b.append((const char *)&bgra[y * w * 4], w * 4);
    b.append(mask_row * h, '\0');
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: icopack OUT.ico IMAGE.png...\n");
        return 2;
    }
    struct Image {
        uint32_t w, h;
        std::string bytes;
    };
    std::vector<Image> images;
    for (int i = 2; i < argc; i++) {
        std::ifstream in(argv[i], std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The signature, then IHDR with the width and height.
        if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) {
            std::fprintf(stderr, "icopack: %s is no PNG image\n", argv[i]);
            return 1;
        }
        uint32_t w = be32(png, 16), h = be32(png, 20);
        if (w == 0 || h == 0 || w > 256 || h > 256) {
            std::fprintf(stderr, "icopack: %s is %ux%u; an icon holds at most 256x256\n", argv[i], w, h);
            return 1;
        }
        if (w < 256) {
            std::string bitmap;
            if (!to_bitmap(png, &bitmap)) {
                std::fprintf(stderr, "icopack: cannot read %s\n", argv[i]);
                return 1;
            }
            images.push_back({w, h, bitmap});
        } else {
            images.push_back({w, h, png});
        }
    }
    std::string ico;
    put16(ico, 0);
    put16(ico, 1); // an icon
    put16(ico, (unsigned)images.size());
    uint32_t offset = 6 + 16 * (uint32_t)images.size();
    for (const Image &image : images) {
        uint32_t w = image.w, h = image.h;
        ico += (char)(w == 256 ? 0 : w); // 0 stands for 256
        ico += (char)(h == 256 ? 0 : h);
        ico += '\0'; // no palette
        ico += '\0';
        put16(ico, 1);  // planes
        put16(ico, 32); // bits a pixel
        put32(ico, (uint32_t)image.bytes.size());
        put32(ico, offset);
        offset += (uint32_t)image.bytes.size();
    }
    for (const Image &image : images)
        ico += image.bytes;
    std::ofstream out(argv[1], std::ios::binary);
    out << ico;
    if (!out.flush()) {
        std::fprintf(stderr, "icopack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
