// What the BIOS layer has seen the program type.
#pragma once

// The answer being typed, as the keys the program took give it; done is set
// to the number of answers ended with Enter.
const char *bios_line(int *done);
