// Packs PNG images into a Windows icon (.ico), each image kept as PNG, as
// icons have allowed since Windows Vista.
//   icopack OUT.ico IMAGE.png...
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: icopack OUT.ico IMAGE.png...\n");
        return 2;
    }
    std::vector<std::string> images;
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
        images.push_back(png);
    }
    std::string ico;
    put16(ico, 0);
    put16(ico, 1); // an icon
    put16(ico, (unsigned)images.size());
    uint32_t offset = 6 + 16 * (uint32_t)images.size();
    for (const std::string &png : images) {
        uint32_t w = be32(png, 16), h = be32(png, 20);
        ico += (char)(w == 256 ? 0 : w); // 0 stands for 256
        ico += (char)(h == 256 ? 0 : h);
        ico += '\0'; // no palette
        ico += '\0';
        put16(ico, 1);  // planes
        put16(ico, 32); // bits a pixel
        put32(ico, (uint32_t)png.size());
        put32(ico, offset);
        offset += (uint32_t)png.size();
    }
    for (const std::string &png : images)
        ico += png;
    std::ofstream out(argv[1], std::ios::binary);
    out << ico;
    if (!out.flush()) {
        std::fprintf(stderr, "icopack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
