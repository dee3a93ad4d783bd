// What the page tells assistive technology: what the reader (reader/reader.h)
// hears the program draw, handed to the page's live region as UTF-8.
#include "reader/reader.h"

extern "C" void web_said(int what, const char *utf8);

void web_reader_start()
{
    // The page's numbers (platform/web/display_web.js) are the reader's; a
    // failure and the save it says in words of its own.
    reader::on_change([](reader::What what, const std::string &text) {
        if (what <= reader::CLOSING)
            web_said(what, text.c_str());
    });
}
