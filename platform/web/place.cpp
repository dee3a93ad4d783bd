// The screen's place for the page (platform/web/display_web.js): the rule
// every display follows, so the page keeps no copy of its own.
#include "display/picture.h"

#include <emscripten.h>

extern "C" {

// x, y, w, h and scale of the picture in a room of w x h device pixels,
// valid until the next call.
EMSCRIPTEN_KEEPALIVE const int *velk_web_place(int w, int h)
{
    static int out[5];
    picture::Place p = picture::place(w, h);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.w;
    out[3] = p.h;
    out[4] = p.scale;
    return out;
}

} // extern "C"
