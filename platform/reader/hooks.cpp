// The program's text calls, renamed to these where velk_program is asked
// for the reader (READER): each does the kernel's work first, then tells the
// reader what was drawn.
#include "reader/reader.h"

#include <graphics.h>

void reader_outtextxy(int x, int y, const char *s)
{
    outtextxy(x, y, s);
    reader::text(x, y, getcolor(), s);
}

void reader_settextstyle(int font, int direction, int charsize)
{
    settextstyle(font, direction, charsize);
    reader::text_style(charsize);
}

void reader_clearviewport()
{
    clearviewport();
    reader::cleared();
}
