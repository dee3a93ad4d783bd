/* conio.h -- console calls of the platform layer. */
#ifndef VELK_CONIO_H
#define VELK_CONIO_H

/* Unechoed key read; an extended key gives 0, then its scan code. */
int getch(void);
/* Shows one code-page 437 character on the console. */
int putch(int c);

#endif
