// Handing over the answers when the display goes away before they are saved.
#pragma once

// The display is gone and the run cannot go on: one line saying so, then
// the answers typed so far (the one being typed included) in the file's
// ten-line form, as a failed save shows them; status 1, VELK.APP untouched.
// Once the save has begun the answers are in the file, and the run ends as
// it would have. While a failure is shown the run ends with nothing more.
[[noreturn]] void rescue_display_lost();
