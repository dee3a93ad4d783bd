// What the platform knows of the program it runs, which the program itself
// never says: a 1990s DOS program has no manifest, no name for its window
// and no folder of its own, so these are read off its source once and kept
// here, the one place that must follow it when it changes.
#pragma once

namespace program {

// The window's title: the banner's two lines as one name.
constexpr const char *TITLE = "Velvet Eclipse Lancer Knights";
// The folder, under the user's data folder, that keeps a run's answers.
constexpr const char *FOLDER = "velk";

} // namespace program
