// The save's hold, and system_begin_save / system_end_save, for every host.
#include "host/ending.h"
#include "host/holding.h"
#include "host/save.h"
#include "host/system.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> saving{false};
std::atomic<bool> held_back{false}; // an ending came during the save
std::atomic<bool> over{false};      // the save is over: the answers are in the file

} // namespace

namespace holding {

Ending ending_came()
{
    if (saving.load()) {
        held_back.store(true);
        return Ending::held;
    }
    return over.load() ? Ending::after_save : Ending::before_save;
}

bool held() { return held_back.load(); }

bool saved() { return over.load(); }

} // namespace holding

void system_begin_save()
{
    // A failure's reason must be the save's own, not one left from before.
    errno = 0;
    saving.store(true);
    save::prepare();
}

void system_end_save()
{
    if (saving.load())
        save::finish();
    over.store(true);
    saving.store(false);
    if (held_back.load())
        ending::end(ending::Why::quietly);
}

bool system_saving() { return saving.load(); }
