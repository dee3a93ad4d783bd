// Files that keep what a run could not save: the answers, for a run that
// ends before its save or whose output nobody reads, and an old VELK.APP
// before it is written over in place. One writer for every host; each host
// brings its folder and three file calls (host/host.h).
//
// Nothing here allocates: a signal handler may keep the answers.
#pragma once
#include <cstddef>
#include <string>

// A file to write: its name is prefix, a number, suffix.
struct RescuePart {
    const char *prefix, *suffix;
    const char *bytes;
    size_t size;
};

// Writes the parts as new files in folder (made if missing, the user's
// alone) under one number N, the lowest for which none of them exists, so
// that an earlier file is never replaced. The first part's path goes into
// path (RESCUE_PATH_MAX bytes); false, and no file left, if they cannot
// all be written whole. At most two parts.
constexpr size_t RESCUE_PATH_MAX = 4096;
bool rescue_write(const char *folder, const RescuePart *parts, int count, char *path);

// The answers' file's name around its number; VELK-N.APP beside it.
constexpr const char *ANSWERS_PREFIX = "answers-", *ANSWERS_SUFFIX = ".txt";

// Keeps the answers so far (answers_typed()) as answers-N.txt, the ten lines as
// the program prints them, and VELK-N.APP, the bytes VELK.APP would have
// had, and names the first on stderr: "The answers are kept in PATH". Its
// path, or "" when nothing is typed (no file then) or nothing could be
// kept; once per run.
const char *rescue_keep_answers();

// VELK.APP is to be written in place: its old bytes, as the host read
// them, go to old-VELK-N.APP first, and stderr says so: "VELK.APP is
// written in place, as WHY; the old one is kept in PATH" (WHY by default
// IN_PLACE_FOLDER). False when they could not be kept, the
// save then refused. An application is some hundred bytes; one far larger
// than KEPT_OLD_MAX is not kept in memory, and the host refuses it without
// reading it all.
constexpr size_t KEPT_OLD_MAX = 1 << 20;
constexpr const char *IN_PLACE_FOLDER = "its folder takes no new file";
bool rescue_keep_old(const char *bytes, size_t size, const char *why = IN_PLACE_FOLDER);
