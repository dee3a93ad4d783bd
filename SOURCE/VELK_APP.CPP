/* VELK_APP.CPP -- Velvet Eclipse Lancer Knights membership application
   generator.  Asks ten questions under the animated banner and writes the
   answers to VELK.APP. */

#include <graphics.h>
#include <bios.h>
#include <conio.h>
#include <stdlib.h>
#include <string.h>
#include <fstream>
#include <iostream>

using namespace std;

short driver_type = VGA;
short graph_mode = VGAHI;

char handle[81];
char real_name[81];
char refs[3][81];
char boardname[81];
char voice_number[81];
char boardnumber[81];
char contribute[81];
char affils[81];

/* The application file's lines, in file order. */
const char *file_label[10] = {
    "Handle:", "Real Name:", "Phone Number:", "User Ref #1:", "User Ref #2:",
    "User Ref #3:", "BBS Name:", "BBS Number:", "Skills:", "Affils:"
};
char *file_field[10] = {
    handle, real_name, voice_number, refs[0], refs[1],
    refs[2], boardname, boardnumber, contribute, affils
};

void end_prog(short a);
void print_VE(void);
char *i_s(short xloc, short yloc, short inxloc, short inyloc, const char *str);
void write_file(void);
void show_app(void);

#include "APP_FUNC.CPP"

int main(void)
{
    if (registerbgidriver(EGAVGA_driver) < 0)
        end_prog(1);
    if (registerbgifont(triplex_font) < 0)
        end_prog(2);
    initgraph(&driver_type, &graph_mode, "");
    if (graphresult() != 0)
        end_prog(3);

    setcolor(4);
    line(1, 1, 639, 1);
    line(1, 1, 1, 100);
    line(1, 100, 639, 100);
    line(639, 1, 639, 100);

    setcolor(15);
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);

    strcpy(handle,       i_s(1, 125,  75, 125, "Handle:"));
    strcpy(real_name,    i_s(1, 150, 115, 150, "Real Name:"));
    strcpy(refs[0],      i_s(1, 175, 130, 175, "User Ref #1:"));
    strcpy(refs[1],      i_s(1, 200, 130, 200, "User Ref #2:"));
    strcpy(refs[2],      i_s(1, 225, 130, 225, "User Ref #3:"));
    strcpy(voice_number, i_s(1, 250, 155, 250, "Voice Phone #:"));
    strcpy(boardname,    i_s(1, 275, 195, 275, "Name of your bbs:"));
    strcpy(boardnumber,  i_s(1, 300, 220, 300, "Number of your bbs:"));
    strcpy(contribute,   i_s(1, 325,   1, 350, "What can you contribute to VE:"));
    strcpy(affils,       i_s(1, 375,   1, 400, "What are your current affils, if any:"));

    clearviewport();
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 3);
    outtextxy(1, 1, "Just upload VELK.APP to Umbra 555-0142");
    outtextxy(1, 25, "and you will be considered to join VeLK");
    outtextxy(1, 75, "Morvane[VeLK]");
    getch();

    write_file();
    closegraph();
    return 0;
}

void end_prog(short a)
{
    static const char *msg[6] = {
        "",
        "Error initializing BGI driver",
        "Error initializing BGI font",
        "Error initializing graphics",
        "Cannot create 'VELK.APP'",
        "Cannot write 'VELK.APP'"
    };

    cout << msg[a];
    if (a >= 4) {
        /* The answers took minutes to type; hand them over rather than lose them. */
        cout << '\n';
        show_app();
    }
    exit(1);
}

void print_VE(void)
{
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
    setcolor(8);
    outtextxy(115, 15, "Velvet Eclipse Lancer Knights");
    outtextxy(150, 45, "Application Generator");
}

char *i_s(short xloc, short yloc, short inxloc, short inyloc, const char *str)
{
    static char buffer[81];
    char glyph[2];
    unsigned char key;
    short done, x, len;

    buffer[0] = 0;
    done = 0;
    glyph[1] = 0;
    outtextxy(xloc, yloc, str);
    while (!done) {
        key = disp_stuff(1, 1, 640, 100);
        len = strlen(buffer);
        if (key == 8) {
            /* Wipe the echo by drawing it again in black, in the style it was
               drawn with, so no stroke of a removed character survives. */
            setcolor(0);
            settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);
            moveto(inxloc, inyloc);
            for (x = 0; x < len; x++) {
                glyph[0] = buffer[x];
                outtext(glyph);
            }
            if (len > 0)
                buffer[len - 1] = 0;
            setcolor(15);
        }
        if (key == 13) {
            setcolor(15);
            settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);
            outtextxy(inxloc, inyloc, buffer);
            done = 1;
        } else {
            if (key != 8 && key != 0 && len < 80) {
                buffer[len] = key;
                buffer[len + 1] = 0;
            }
            setcolor(15);
            settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);
            outtextxy(inxloc, inyloc, buffer);
        }
    }
    return buffer;
}

void write_file(void)
{
    ofstream outfile("VELK.APP", ios::out | ios::trunc | ios::binary);
    const char *p;
    short i;

    if (!outfile)
        end_prog(4);
    /* The host writes bytes as they are, so the DOS line ends are ours to make. */
    for (i = 0; i < 10; i++) {
        outfile << file_label[i];
        for (p = file_field[i]; *p; p++) {
            if (*p == '\n')
                outfile.put('\r');
            outfile.put(*p);
        }
        outfile << "\r\n";
        if (!outfile)
            end_prog(5);
    }
    outfile.flush();
    if (!outfile)
        end_prog(5);
    outfile.close();
    if (!outfile)
        end_prog(5);
}

/* The ten file lines on the console, control codes shown as ^X so that an
   answer cannot drive the terminal. */
void show_app(void)
{
    const unsigned char *p;
    short i;

    cout.flush();
    for (i = 0; i < 10; i++) {
        for (p = (const unsigned char *)file_label[i]; *p; p++)
            putch(*p);
        for (p = (const unsigned char *)file_field[i]; *p; p++) {
            if (*p < 32 || *p == 127) {
                putch('^');
                putch(*p == 127 ? '?' : *p + 64);
            } else {
                putch(*p);
            }
        }
        putch('\n');
    }
}
