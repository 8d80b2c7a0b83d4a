// What the tests ask of the X server beyond reading a window: the stacking order of the
// top-level windows, a window of the test's own laid over the program's, and a record of every
// top-level window created while a second program runs.
#pragma once

#include <string>

namespace e2e {

class Desk {
  public:
    explicit Desk(const std::string& display);
    ~Desk();
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    bool Connected() const { return m_display != nullptr; }
    // A plain window mapped exactly over target, on top of it; 0 when it cannot be made.
    unsigned long Cover(unsigned long target);
    // True when upper stands above lower among the root's children.
    bool IsAbove(unsigned long upper, unsigned long lower);
    // From now on, count the windows created as children of the root (by any client).
    void WatchCreations();
    int CreationsSeen();

  private:
    void* m_display = nullptr;  // Display*
    int m_created = 0;
};

}  // namespace e2e
