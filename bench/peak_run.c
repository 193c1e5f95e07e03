/* peak_run: runs a command and writes "SECONDS KIB STATUS" to FILE: its
 * wall time to the microsecond, its peak resident memory (max RSS) and
 * its exit status (128 + the signal for one killed by a signal). The
 * command inherits the standard streams.
 *
 *   peak_run FILE COMMAND [ARGUMENT...] */
#define _GNU_SOURCE

#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds_since(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) +
         (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: peak_run FILE COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  FILE* out = fopen(argv[1], "w");
  if (out == NULL) {
    perror(argv[1]);
    return 2;
  }
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("wait4");
    return 2;
  }
  const double elapsed = seconds_since(&start);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status)
                                     : 128 + WTERMSIG(status);
  fprintf(out, "%.6f %ld %d\n", elapsed, usage.ru_maxrss, code);
  return fclose(out) == 0 ? 0 : 2;
}
