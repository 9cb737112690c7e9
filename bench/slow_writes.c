// A disk that writes slowly, for bench/close_with_slow_save.sh: preloaded
// into the program (LD_PRELOAD), it makes every write() of 4 KiB or more to
// a file whose path holds $TRWK_LENTO (default ".trwk") wait $TRWK_LENTO_MS
// milliseconds (default 20) first. Every other write goes through at once.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int slowed(int fd) {
  const char* pattern = getenv("TRWK_LENTO");
  if (!pattern || !*pattern) pattern = ".trwk";
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return strstr(path, pattern) != NULL;
}

ssize_t write(int fd, const void* data, size_t size) {
  static ssize_t (*real)(int, const void*, size_t) = NULL;
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (size >= 4096 && slowed(fd)) {
    const char* ms = getenv("TRWK_LENTO_MS");
    const long wait = ms ? atol(ms) : 20;
    const struct timespec pause = {wait / 1000, (wait % 1000) * 1000000L};
    nanosleep(&pause, NULL);
  }
  return real(fd, data, size);
}
