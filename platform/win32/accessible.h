// The window as screen readers on Windows see it (MSAA): its client area is
// an IAccessible whose children are what the screen says, handed to a reader
// through WM_GETOBJECT, with the events that make NVDA and Narrator follow.
//
// Nothing is made or loaded until a reader asks: the COM libraries and the
// object wait for the first WM_GETOBJECT, so that a run without one loads
// what it did; what it keeps meanwhile is the few strings the screen says.
#pragma once
#include <windows.h>

#include <string>

namespace accessible {

void attach(HWND window);
void detach();
// The window's messages that concern a reader; true when it answered one
// (into *result).
bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT *result);

// What the screen says, in UTF-8, as the screen changes.
void title_changed();                       // the caption was set again
void question(const std::string &label);    // a question: a label and a new, focused entry
void answer(const std::string &text);       // the current entry's text as typed so far
void closing(const std::string &line);      // a line of the closing screen, one focused text
void notice(const std::string &text);       // a failure's text, or the saved file's line

} // namespace accessible
