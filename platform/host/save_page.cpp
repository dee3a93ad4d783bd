// The web page's save: VELK.APP written in place. The page's file system is
// its own, in memory, with no earlier file and no other user, nothing from
// outside ends a run mid-write, and the page takes the file only from a run
// that ended with status 0 (web/page.js): a folder of the save's own would
// guard nothing there, and its code would be carried by every first visit.
#include "host/save.h"

namespace save {

void prepare() {}
void commit() {}
void abandon() {}

} // namespace save
