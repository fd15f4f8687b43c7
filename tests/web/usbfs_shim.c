/* Lets Chromium use an emulated usbfs node (umockdev's, a regular file),
 * preloaded in front of umockdev's own library.
 *
 * Completions: Chromium waits for URB completions with epoll, and epoll
 * refuses regular files (EPERM), so the first transfer would never be
 * reaped. For a /dev/bus/usb/ node that epoll refuses, an eventfd is
 * registered in its place, with the same events and data. usbfs signals
 * completed URBs as "writable"; the eventfd is kept full (not writable)
 * while no URB is waiting, made writable when a URB is submitted (the
 * emulator completes it at once, or holds it until it is discarded) or
 * discarded, and full again when a reap finds nothing more, so Chromium is
 * woken for each completion and never spins.
 *
 * Refused nodes: a node listed (one path a line) in the file that
 * THERMAPORT_REFUSED_NODES names cannot be opened (EACCES), as when no
 * udev rule gives the user the device; the list is read at every open.
 *
 * Forks: a fork copies a lock another thread holds into the child, where
 * no thread is left to release it. Chromium forks its helper processes
 * from a many-threaded browser, and the child calls close() and open()
 * before it execs, so a child forked while umockdev's path lock (or our
 * guard) was held hung for good: about one browser start in 25 never
 * loaded a page. Both locks are taken around every fork. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define MAX_FDS 4096
static const uint64_t kFull = 0xfffffffffffffffeULL;

static pthread_mutex_t guard = PTHREAD_MUTEX_INITIALIZER;
static int standIn[MAX_FDS]; /* eventfd + 1 for a node's fd, 0 when none */
static int writable[MAX_FDS];

/* The real close(), for the stand-ins: ours takes the guard. */
static int realClose(int fd) {
    static int (*next)(int);
    if (!next) next = (int (*)(int))dlsym(RTLD_NEXT, "close");
    return next(fd);
}

static int isUsbNode(int fd) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    return strstr(target, "/dev/bus/usb/") != NULL;
}

/* Make the stand-in of `fd` writable (1) or not (0); the guard is held. */
static void setWritable(int fd, int on) {
    const int efd = standIn[fd] - 1;
    if (efd < 0 || writable[fd] == on) return;
    uint64_t value = 0;
    if (on) {
        if (read(efd, &value, sizeof value) < 0 && errno != EAGAIN) return;
    } else {
        value = kFull;
        if (write(efd, &value, sizeof value) < 0) return;
    }
    writable[fd] = on;
}

int epoll_ctl(int epfd, int op, int fd, struct epoll_event* event) {
    static int (*next)(int, int, int, struct epoll_event*);
    if (!next) next = (int (*)(int, int, int, struct epoll_event*))dlsym(RTLD_NEXT, "epoll_ctl");
    const int result = next(epfd, op, fd, event);
    if (fd < 0 || fd >= MAX_FDS) return result;
    if (result == 0 || !(errno == EPERM || errno == ENOENT || errno == EEXIST)) return result;
    const int saved = errno;
    pthread_mutex_lock(&guard);
    int answer = -1;
    if (op == EPOLL_CTL_ADD && saved == EPERM && isUsbNode(fd)) {
        if (standIn[fd] == 0) {
            const int efd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (efd >= 0) {
                standIn[fd] = efd + 1;
                writable[fd] = 1;
                setWritable(fd, 0);
            }
        }
        if (standIn[fd] != 0) answer = next(epfd, op, standIn[fd] - 1, event);
    } else if (standIn[fd] != 0 && (op == EPOLL_CTL_MOD || op == EPOLL_CTL_DEL)) {
        answer = next(epfd, op, standIn[fd] - 1, event);
        if (op == EPOLL_CTL_DEL) {
            realClose(standIn[fd] - 1);
            standIn[fd] = 0;
        }
    }
    pthread_mutex_unlock(&guard);
    if (answer != 0) errno = saved;
    return answer == 0 ? 0 : result;
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*next)(int, unsigned long, ...);
    if (!next) next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    const int result = next(fd, request, argument);
    if (fd < 0 || fd >= MAX_FDS) return result;
    const int saved = errno;
    pthread_mutex_lock(&guard);
    if (standIn[fd] != 0) {
        /* A discarded URB completes, cancelled, and waits to be reaped. */
        if ((request == USBDEVFS_SUBMITURB || request == USBDEVFS_DISCARDURB) && result == 0) {
            setWritable(fd, 1);
        }
        if ((request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) && result < 0 &&
            saved == EAGAIN) {
            setWritable(fd, 0);
        }
    }
    pthread_mutex_unlock(&guard);
    errno = saved;
    return result;
}

int close(int fd) {
    if (fd >= 0 && fd < MAX_FDS) {
        pthread_mutex_lock(&guard);
        if (standIn[fd] != 0) {
            realClose(standIn[fd] - 1);
            standIn[fd] = 0;
        }
        pthread_mutex_unlock(&guard);
    }
    return realClose(fd);
}

static int refused(const char* path) {
    const char* list = getenv("THERMAPORT_REFUSED_NODES");
    if (!list || !path || strncmp(path, "/dev/bus/usb/", 13) != 0) return 0;
    FILE* file = fopen(list, "re");
    if (!file) return 0;
    char line[256];
    int found = 0;
    while (!found && fgets(line, sizeof line, file)) {
        line[strcspn(line, "\n")] = '\0';
        found = strcmp(line, path) == 0;
    }
    fclose(file);
    return found;
}

#define OPEN_WRAPPER(name)                                                         \
    int name(const char* path, int flags, ...) {                                   \
        static int (*next)(const char*, int, ...);                                 \
        if (!next) next = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name); \
        if (refused(path)) {                                                       \
            errno = EACCES;                                                        \
            return -1;                                                             \
        }                                                                          \
        va_list args;                                                              \
        va_start(args, flags);                                                     \
        const mode_t mode = (mode_t)va_arg(args, int);                             \
        va_end(args);                                                              \
        return next(path, flags, mode);                                            \
    }
OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)

#define OPENAT_WRAPPER(name)                                                            \
    int name(int dirfd, const char* path, int flags, ...) {                             \
        static int (*next)(int, const char*, int, ...);                                 \
        if (!next) next = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #name); \
        if (refused(path)) {                                                            \
            errno = EACCES;                                                             \
            return -1;                                                                  \
        }                                                                               \
        va_list args;                                                                   \
        va_start(args, flags);                                                          \
        const mode_t mode = (mode_t)va_arg(args, int);                                  \
        va_end(args);                                                                   \
        return next(dirfd, path, flags, mode);                                          \
    }
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

#define OPEN2_WRAPPER(name)                                                   \
    int name(const char* path, int flags) {                                   \
        static int (*next)(const char*, int);                                 \
        if (!next) next = (int (*)(const char*, int))dlsym(RTLD_NEXT, #name); \
        if (refused(path)) {                                                  \
            errno = EACCES;                                                   \
            return -1;                                                        \
        }                                                                     \
        return next(path, flags);                                             \
    }
OPEN2_WRAPPER(__open_2)
OPEN2_WRAPPER(__open64_2)

/* umockdev's preload library takes trap_path_lock in its wrappers, which
 * ours call while holding the guard: taken in that order here too. */
static pthread_mutex_t* umockdevLock;

static void beforeFork(void) {
    pthread_mutex_lock(&guard);
    if (umockdevLock) pthread_mutex_lock(umockdevLock);
}

static void afterFork(void) {
    if (umockdevLock) pthread_mutex_unlock(umockdevLock);
    pthread_mutex_unlock(&guard);
}

__attribute__((constructor)) static void holdLocksAcrossForks(void) {
    umockdevLock = (pthread_mutex_t*)dlsym(RTLD_DEFAULT, "trap_path_lock");
    pthread_atfork(beforeFork, afterFork, afterFork);
}
