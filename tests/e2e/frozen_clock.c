/* frozen_clock: a preload that stops the wall clock at one instant, for the
 * end-to-end tests and for whole_run.sh (which gives ramparo and minimal_run
 * the same draws with it). Unlike libfaketime it keeps nothing outside the
 * process, so a run killed at any point leaves nothing behind, and it does
 * no work of its own that would be counted with theirs. FROZEN_CLOCK holds
 * the instant as whole seconds since the epoch and nanoseconds
 * ("1797897600 5000000"); each way to read the wall clock gives it, and the
 * other clocks run on. */
#define _GNU_SOURCE

#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/time.h>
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
  if (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) {
    *now = g_frozen;
    return 0;
  }
  return (int)syscall(SYS_clock_gettime, clock, now);
}

int gettimeofday(struct timeval *restrict now, void *restrict zone) {
  (void)zone;
  now->tv_sec = g_frozen.tv_sec;
  now->tv_usec = (suseconds_t)(g_frozen.tv_nsec / 1000);
  return 0;
}

time_t time(time_t *now) {
  if (now != NULL) *now = g_frozen.tv_sec;
  return g_frozen.tv_sec;
}
