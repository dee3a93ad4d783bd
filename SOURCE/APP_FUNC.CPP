/* APP_FUNC.CPP -- the key wait: animates the banner until a key arrives.
   Included by VELK_APP.CPP. */

unsigned char disp_stuff(short minx, short miny, short maxx, short maxy)
{
    short xloc, yloc, color;

    while (bioskey(1) == 0) {
        xloc = minx + (rand() % maxx);
        yloc = miny + (rand() % maxy);
        color = rand() % 5;
        switch (color) {
        case 0: color = 0;  break;
        case 1: color = 15; break;
        case 2: color = 7;  break;
        case 3: color = 8;  break;
        case 4: color = 0;  break;
        }
        putpixel(xloc, yloc, color);
        print_VE();
    }
    return (unsigned char)(bioskey(0) & 0xFF);
}
