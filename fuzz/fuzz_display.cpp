// Display of the editor fuzzer: the null display, keys from the input.
#include "display/null.h"
#include "fuzz_display.h"
#include "machine/keyboard.h"

namespace {

const uint8_t *in = nullptr;
size_t left = 0;
int passes = 0;  // of the group in hand, still to run
bool have = false;
std::vector<uint16_t> given;

void give_key()
{
    uint16_t k = 0x1C0D;
    if (have) {
        k = (uint16_t)(in[2] << 8 | in[1]);
        in += 3;
        left -= 3;
        have = false;
    }
    given.push_back(k);
    kbd::push(k);
}

void next_group()
{
    if (!have && left >= 3) {
        have = true;
        passes = in[0] % 4;
    }
}

void pace()
{
    next_group();
    if (have && passes > 0) {
        passes--;
        return;
    }
    give_key();
}

void wait_key()
{
    next_group();
    give_key();
}

} // namespace

void fuzz_feed(const uint8_t *data, size_t size)
{
    null_display::set_hooks(pace, wait_key);
    in = data;
    left = size;
    have = false;
    given.clear();
    kbd::clear();
}

const std::vector<uint16_t> &fuzz_keys_given() { return given; }
