// cout on the console (system_console_write), for every host's process
// services to install before main.
#pragma once
#include "host/system.h"

#include <iostream>
#include <new>

namespace console_cout {

// cout without a buffer of its own, so every byte goes the console's way.
class Buf : public std::streambuf {
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            char ch = traits_type::to_char_type(c);
            system_console_write(&ch, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        system_console_write(s, (size_t)n);
        return n;
    }
};

// Made once and never destroyed: cout is flushed at exit, after static
// objects may be gone.
inline void install()
{
    // A start-up object of another file may call this before cout is made.
    static std::ios_base::Init cout_made;
    alignas(Buf) static unsigned char store[sizeof(Buf)];
    std::cout.rdbuf(new (store) Buf);
}

} // namespace console_cout
