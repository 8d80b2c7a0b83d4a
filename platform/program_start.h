// Work that a layer above the platform starts beside the program's own start: main runs it
// once, in the copy that holds the instance, just before the entry point, so that it runs while
// the entry point opens the window (SDL connecting to the display takes 10 ms and more). The
// drawing library decodes the program's images there.
//
// Limits:     one piece of work, set from a static initialiser of the layer that does it; it is
//             handed the program's resource table and must return at once (a thread of its own
//             does the work). Tests and tools that do not go through main never run it.
#pragma once

#include "platform/resources.h"

namespace platform {

using ProgramStartWork = void (*)(const ResourceTable& resources);

// True, for the initialiser that sets it. The last one set is the one run.
bool SetProgramStartWork(ProgramStartWork work);
// main: starts the work set, if any.
void RunProgramStartWork(const ResourceTable& resources);

}  // namespace platform
