// The answers so far, as the keys the program takes give them (its editor
// keeps the one being typed to itself): bioskey hands each key here, and a
// run that ends before its save keeps them.
#pragma once
#include "program/program.h"

#include <cstdint>

// A BIOS key the program has taken.
void answers_take(uint16_t key);
// The answers, the one being typed included; safe to read from a signal
// handler.
const program::Typing &answers_typed();

// The answers' ten lines as the program prints them, through the console.
void answers_print();
