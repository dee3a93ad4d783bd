// The fuzz display: keys come from the fuzzer's input, one whenever the
// program asks, and Enter once the input runs out, so every run ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Input: groups of three bytes (passes before the key, mod 4; character
// code; scan code). A short last group is ignored.
void fuzz_feed(const uint8_t *data, size_t size);
// Every key handed to the program so far, in order.
const std::vector<uint16_t> &fuzz_keys_given();
