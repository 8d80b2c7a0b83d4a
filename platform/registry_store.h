// Where the registry keeps HKEY_CURRENT_USER, what is there, and why the last write failed, so a
// program can tell its user which file did not give or get its values; and ways to make a group
// of values one write or one read, so a set of them is never half old and half new.
#pragma once

#include <memory>
#include <string>

namespace platform {

// The file that holds HKEY_CURRENT_USER for the current environment; "" when no home folder
// can be found.
std::string RegistryStoreFile();

// Why the calling thread's last registry write (RegCreateKeyExW, RegSetValueExW, a batch's
// Commit) failed, in the system's words ("No space left on device"); "" when it succeeded or
// nothing was written yet.
std::string LastRegistryWriteError();

// The calling thread's registry writes, from here to Commit, as one replace of the file. The
// store's lock is held from construction, the file is read once, and each call's change goes
// to that copy in memory; Commit writes it (when anything changed) with one atomic replace.
// A batch destroyed without Commit writes nothing. Calls on other threads, and from other
// processes, wait for the lock. One batch per thread: a second one inside it adds to the first.
class RegistryWriteBatch {
  public:
    RegistryWriteBatch();
    ~RegistryWriteBatch();
    RegistryWriteBatch(const RegistryWriteBatch&) = delete;
    RegistryWriteBatch& operator=(const RegistryWriteBatch&) = delete;

    // False when the batch could not be written, or a call in it failed to reach the store;
    // the file is then as it was, and LastRegistryWriteError says why.
    bool Commit();

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

// What is where the store's file should be, as one read of it found: the one word on it, from
// the read of the file up to the settings and the programs.
struct RegistryStoreStatus {
    enum class Found {
        Missing,     // no file (or no home folder): nothing was stored yet
        Readable,    // a store, read
        Unreadable,  // a file that is not a store (a NUL byte, too big, not REGEDIT4): reads see
                     // an empty store
        Failed,      // a file that cannot be opened or read (a folder, no permission): reads fail
    };
    Found found = Found::Missing;
    std::string file;    // the store's file; "" when no home folder can be found
    std::string reason;  // Unreadable and Failed: why, in a few words ("Is a directory", "it
                         // holds a NUL byte")
};

// The calling thread's registry reads, while it lives, from one read of the file taken at its
// construction, so values read together come from one version of the file.
class RegistryReadSnapshot {
  public:
    RegistryReadSnapshot();
    ~RegistryReadSnapshot();
    RegistryReadSnapshot(const RegistryReadSnapshot&) = delete;
    RegistryReadSnapshot& operator=(const RegistryReadSnapshot&) = delete;

    // What that read found.
    const RegistryStoreStatus& Status() const;

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

// Copies a store that is not a registry file aside as registry.reg.bad-<UTC time>, so it is
// kept before a save replaces it (a later save does not copy it again). The copy's path; ""
// when the file is readable after all, or with `reason` set when no copy could be made.
std::string KeepUnreadableRegistryStore(std::string& reason);

}  // namespace platform
