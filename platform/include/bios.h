/* bios.h -- the BIOS keyboard service of the platform layer. */
#ifndef VELK_BIOS_H
#define VELK_BIOS_H

/* 0 (or 0x10): wait for a key and remove it (scan code high byte, character
   low byte). 1 (or 0x11): the waiting key, left queued; 0 when none, -1 for a
   waiting key of code 0. Any other command returns 0. */
int bioskey(int cmd);

#endif
