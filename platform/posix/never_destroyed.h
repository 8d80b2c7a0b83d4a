// A value built in static storage on first use and never destroyed, for the process-wide state
// that threads still running while the process exits may touch. Static storage rather than the
// heap keeps it beside the program's other globals: an idle wake-up pays for every page it
// reads, and one object alone on a heap page is a page more.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace posix {

template <class T>
class NeverDestroyed {
  public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& operator*() { return *Get(); }
    T* operator->() { return Get(); }
    T* Get() { return std::launder(reinterpret_cast<T*>(m_storage)); }

  private:
    alignas(T) std::byte m_storage[sizeof(T)];
};

}  // namespace posix
