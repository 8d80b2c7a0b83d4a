/* The idle floor of the chart's design, and nothing more: one thread waits on a condition
 * variable with a 200 ms deadline (the frame timer), the first polls two pipes for 250 ms (the
 * message loop's time-out on the display and its wake pipe). No work is done when a wait ends.
 * bench/whole_program.sh measures the chart's idle CPU against this. */
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t tick;

static void* frames(void* unused) {
    (void)unused;
    pthread_mutex_lock(&lock);
    for (;;) {
        struct timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_nsec += 200 * 1000 * 1000;
        if (deadline.tv_nsec >= 1000 * 1000 * 1000) {
            deadline.tv_nsec -= 1000 * 1000 * 1000;
            ++deadline.tv_sec;
        }
        pthread_cond_timedwait(&tick, &lock, &deadline);
    }
    return NULL;
}

int main(void) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&tick, &attributes);
    int first[2];
    int second[2];
    if (pipe(first) != 0 || pipe(second) != 0)
        return 1;
    pthread_t frameThread;
    if (pthread_create(&frameThread, NULL, frames, NULL) != 0)
        return 1;
    struct pollfd fds[2] = {{first[0], POLLIN, 0}, {second[0], POLLIN, 0}};
    for (;;)
        poll(fds, 2, 250);
}
