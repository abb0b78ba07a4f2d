#pragma once

// The resource limits that the windows need. Under too tight a limit the libraries under Qt do
// not fail cleanly: a descriptor short, Qt's X connection blocks or GLib traps; an address
// space too small for a thread, a paint waits for ever. So the program raises its soft limits
// to the hard ones at start and, where even those are too small, says so before it starts.

#include <string>

// Raises the soft limits on descriptors and address space to their hard limits. Returns an
// empty string, or one line naming the limit that is too small for the windows.
std::string raiseLimitsForWindows();
