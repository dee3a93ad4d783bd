// Text over the picture in the console font, the way DOS showed standard
// output on a graphics screen (machine/teletype.h), for every display on the
// frame loop: written where it covers none of the picture's text (below it,
// or over a band cleared at the top), then kept on the screen (presented,
// the windowing system's events handled) until a key, until closed() says the window was
// closed, or until ms pass (-1: no limit). Keys typed before it do not count.
#pragma once
#include <string>

namespace console_notice {

void show(const std::string &text, int ms, bool (*closed)());

} // namespace console_notice
