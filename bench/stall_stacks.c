// Where a program's main (window) thread is when its event loop stalls. Preloaded into any of the
// benchmarks or the reader itself:
//
//     gcc -O2 -shared -fPIC -o /tmp/stall_stacks.so bench/stall_stacks.c -ldl -lpthread
//     QS_STALL_MS=16 LD_PRELOAD=/tmp/stall_stacks.so build/bench/app/bench_app_UserData_bench 2> stalls.txt
//     bench/stall_stacks.py stalls.txt
//
// The event loop waits in poll() (or ppoll()) at every turn, even a turn with work waiting (then with
// no timeout). A watcher thread looks every half millisecond at when the main thread last entered or
// left poll; while it has been out of poll for longer than QS_STALL_MS (16) ms, the watcher interrupts
// it every 2 ms with a signal whose handler takes its call stack. At exit every stack taken is written
// to stderr as "stall <n> at <ms> ms: <module>+<offset> ...", which bench/stall_stacks.py names
// (addr2line) and counts.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { kDepth = 48, kSamples = 65536 };

struct sample {
    void* frames[kDepth];
    int depth;
    long ms;
    int stall;
};

static struct sample g_samples[kSamples];
static atomic_int g_count;
static atomic_long g_gapMs;
static atomic_int g_stallNow;
static atomic_llong g_lastTurnNs;
static atomic_int g_inPoll;
static atomic_long g_polls;
static pid_t g_mainTid;
static pthread_t g_main;
static long g_thresholdMs = 16;
static int (*real_poll)(struct pollfd*, nfds_t, int);
static int (*real_ppoll)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);

static long long nowNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int onMain(void)
{
    return (pid_t)syscall(SYS_gettid) == g_mainTid;
}

int poll(struct pollfd* fds, nfds_t n, int timeout)
{
    if (!real_poll)
        real_poll = dlsym(RTLD_NEXT, "poll");
    if (!onMain())
        return real_poll(fds, n, timeout);
    g_lastTurnNs = nowNs();
    g_inPoll = 1;
    ++g_polls;
    const int r = real_poll(fds, n, timeout);
    g_inPoll = 0;
    g_lastTurnNs = nowNs();
    return r;
}

int ppoll(struct pollfd* fds, nfds_t n, const struct timespec* t, const sigset_t* mask)
{
    if (!real_ppoll)
        real_ppoll = dlsym(RTLD_NEXT, "ppoll");
    if (!onMain())
        return real_ppoll(fds, n, t, mask);
    g_lastTurnNs = nowNs();
    g_inPoll = 1;
    ++g_polls;
    const int r = real_ppoll(fds, n, t, mask);
    g_inPoll = 0;
    g_lastTurnNs = nowNs();
    return r;
}

static void onSignal(int sig)
{
    (void)sig;
    const int i = atomic_load(&g_count);
    if (i >= kSamples)
        return;
    struct sample* s = &g_samples[i];
    s->depth = backtrace(s->frames, kDepth);
    s->ms = atomic_load(&g_gapMs);
    s->stall = atomic_load(&g_stallNow);
    atomic_store(&g_count, i + 1);
}

static void* watch(void* unused)
{
    (void)unused;
    long long lastSignal = 0;
    int stall = 0;
    int inStall = 0;
    for (;;) {
        struct timespec half = {0, 500000};
        nanosleep(&half, NULL);
        const long long last = atomic_load(&g_lastTurnNs);
        if (last == 0 || atomic_load(&g_inPoll)) {
            inStall = 0;
            continue;
        }
        const long long now = nowNs();
        const long gap = (long)((now - last) / 1000000);
        if (gap <= g_thresholdMs) {
            inStall = 0;
            continue;
        }
        if (!inStall)
            ++stall;
        inStall = 1;
        if (now - lastSignal >= 2000000) {
            atomic_store(&g_gapMs, gap);
            atomic_store(&g_stallNow, stall);
            pthread_kill(g_main, SIGRTMIN + 3);
            lastSignal = now;
        }
    }
    return NULL;
}

static void dump(void)
{
    const int n = atomic_load(&g_count);
    fprintf(stderr, "stall_stacks: %ld turns of the main thread's loop, %d stacks\n", atomic_load(&g_polls), n);
    for (int i = 0; i < n; ++i) {
        const struct sample* s = &g_samples[i];
        fprintf(stderr, "stall %d at %ld ms:", s->stall, s->ms);
        for (int f = 0; f < s->depth; ++f) {
            Dl_info info;
            if (dladdr(s->frames[f], &info) && info.dli_fname)
                fprintf(stderr, " %s+%#lx", info.dli_fname,
                    (unsigned long)((char*)s->frames[f] - (char*)info.dli_fbase) - (f > 0 ? 1 : 0));
            else
                fprintf(stderr, " ?+%p", s->frames[f]);
        }
        fprintf(stderr, "\n");
    }
}

__attribute__((constructor)) static void start(void)
{
    const char* ms = getenv("QS_STALL_MS");
    if (ms && atol(ms) > 0)
        g_thresholdMs = atol(ms);
    unsetenv("LD_PRELOAD");  // the program's own children (web engine, stand-in) run without it
    g_mainTid = (pid_t)syscall(SYS_gettid);
    g_main = pthread_self();
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder before a signal needs it
    struct sigaction action = {0};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGRTMIN + 3, &action, NULL);
    pthread_t watcher;
    pthread_create(&watcher, NULL, watch, NULL);
    pthread_detach(watcher);
    atexit(dump);
}
