// The headless display's script of keys, passes and dumps.
#pragma once

bool headless_load(const char *path);
