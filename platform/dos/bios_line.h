// What the BIOS layer has seen the program type.
#pragma once
#include "program/program.h"

// The answers so far, the one being typed included, as the keys the program
// took give them; safe to read from a signal handler.
const program::Typing &bios_typed();
