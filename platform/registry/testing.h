// Test seam of the registry store: where its file lives, and a fault plan for the steps of a
// write, so tests can fail a write the way a full disk or a read-only folder would, even when
// they run as root (who is not stopped by file modes), or end the process there as a crash would.
#pragma once

#include <string>

namespace platform::registry::testing {

enum class Step { Lock, Backup, OpenTemp, Write, SyncFile, Rename, SyncFolder };

// The next time a write reaches `step`, that step fails with errno `error`. One fault at a time.
void FailNext(Step step, int error);
// The next time a write reaches `step`, the process is killed (SIGKILL) before the step runs.
void KillAt(Step step);
void ClearFaults();

// The store's file for the current environment ($XDG_CONFIG_HOME or $HOME), "" if none.
std::string StoreFile();

}  // namespace platform::registry::testing
