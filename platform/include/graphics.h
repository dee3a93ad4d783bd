/* graphics.h -- the BGI-shaped graphics calls of the VGA platform layer. */
#ifndef VELK_GRAPHICS_H
#define VELK_GRAPHICS_H

/* The driver image carries the same driver 9 and mode 2 at bytes 6 and 8, so these values and that
   image have to agree. */
#define VGA           9
#define VGAHI         2
#define TRIPLEX_FONT  1
#define HORIZ_DIR     0
#define VERT_DIR      1

/* Colours are numbers into a 16-entry palette, 0 to 15; the driver image holds a red, green and
   blue byte for each. */
#define BLACK         0
#define RED           4
#define LIGHTGRAY     7
#define DARKGRAY      8
#define WHITE        15

#define grOk             0
#define grNoInitGraph   -1
#define grNotDetected   -2
#define grInvalidDriver -4
#define grInvalidMode  -10
#define grError        -11
#define grFontNotFound  -8
#define grInvalidFont  -13

/* Driver and font images linked into the program; nothing is read from disk. */
extern const unsigned char EGAVGA_driver[];
/* No length is declared: the image carries its own size at byte 8, and the font loader reads it
   from there. */
extern const unsigned char triplex_font[];

int  registerbgidriver(const void *driver);
int  registerbgifont(const void *font);
void initgraph(short *graphdriver, short *graphmode, const char *pathtodriver);
int  graphresult(void);
void closegraph(void);

void setcolor(int color);
int  getcolor(void);
void putpixel(int x, int y, int color);
int  getpixel(int x, int y);
void line(int x1, int y1, int x2, int y2);
void clearviewport(void);
void cleardevice(void);

void settextstyle(int font, int direction, int charsize);
void moveto(int x, int y);
int  getx(void);
int  gety(void);
void outtext(const char *textstring);
void outtextxy(int x, int y, const char *textstring);
int  textwidth(const char *textstring);
int  textheight(const char *textstring);

#endif
