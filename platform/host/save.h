// Where the program's save goes, so that VELK.APP is always either the old
// file, untouched, or the new one, whole.
//
// The program opens VELK.APP itself, through its ofstream. Where VELK.APP is
// a regular file or is missing, the save makes a new folder of its own
// beside it and the run's working folder is that one while the program
// writes, so the program's file is new and nobody else's; committed, it is
// flushed to the disk and renamed over VELK.APP (or over what a link the
// user owns names, so the link stays a link). Anything else (a FIFO, a
// device, a directory) is opened as before, in place. A folder that takes
// no new file, with VELK.APP itself writable, is written in place after the
// old bytes are kept in the rescue folder. A link another user planted in a
// shared sticky folder is refused, as the kernel's protected-symlink rule
// would refuse it.
// Each host's save (save::prepare, commit and abandon) is part of what it
// brings (host/host.h); the rest is the same on every host.
#pragma once
#include "host/host.h"

namespace save {

// The save has begun: a run that ends through exit on an error abandons it
// (host/ending.h).
void abandon_at_exit();
// The program is done: commit, unless it reported a failure (host/ending.cpp).
void finish();

} // namespace save
