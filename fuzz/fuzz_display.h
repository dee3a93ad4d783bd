// The fuzz display: keys come from the fuzzer's input, one whenever the
// program asks, and Enter once the input runs out, so every run ends.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

// Input: groups of three bytes (passes before the key, mod 4; character
// code; scan code). A short last group is ignored.
void fuzz_feed(const uint8_t *data, size_t size);
// Every key handed to the program so far, in order.
const std::vector<uint16_t> &fuzz_keys_given();

// The host's handlers, installed by host::start, would take the signals
// libFuzzer keeps for itself (SIGALRM its timer for slow inputs, SIGUSR1/2):
// they go back to their defaults for libFuzzer to install its own. Called
// from LLVMFuzzerInitialize after host::start, which runs before libFuzzer
// installs them.
inline void fuzz_signals_to_libfuzzer()
{
    for (int sig : {SIGALRM, SIGUSR1, SIGUSR2})
        std::signal(sig, SIG_DFL);
}
