// On Windows the program's file is written in place, as it opens it.
#include "host/save.h"

namespace save {

void prepare() {}
void commit() {}
void abandon() {}

} // namespace save
