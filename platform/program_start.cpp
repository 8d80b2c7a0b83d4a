#include "platform/program_start.h"

#include <atomic>

namespace platform {
namespace {

// Constant-initialised: a static initialiser elsewhere may set it before this file's own run.
constinit std::atomic<ProgramStartWork> g_work{nullptr};

}  // namespace

bool SetProgramStartWork(ProgramStartWork work) {
    g_work.store(work);
    return true;
}

void RunProgramStartWork(const ResourceTable& resources) {
    if (const ProgramStartWork work = g_work.load()) {
        work(resources);
    }
}

}  // namespace platform
