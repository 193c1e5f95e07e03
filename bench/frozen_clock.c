/* frozen_clock: a preload that stops the wall clock at one instant, so that
 * whole_run.sh can give ramparo and minimal_run the same draws without
 * libfaketime, whose own work would be counted with theirs. FROZEN_CLOCK
 * holds the instant as whole seconds since the epoch and nanoseconds
 * ("1798156800 5000000"); the other clocks run on. */
#define _GNU_SOURCE

#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static struct timespec g_frozen;

__attribute__((constructor)) static void ReadFrozenInstant(void) {
  const char *text = getenv("FROZEN_CLOCK");
  if (text == NULL) return;
  char *end = NULL;
  g_frozen.tv_sec = (time_t)strtoll(text, &end, 10);
  g_frozen.tv_nsec = strtol(end, NULL, 10);
}

int clock_gettime(clockid_t clock, struct timespec *now) {
  if (clock == CLOCK_REALTIME) {
    *now = g_frozen;
    return 0;
  }
  return (int)syscall(SYS_clock_gettime, clock, now);
}
