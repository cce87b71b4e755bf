/* What the user sees, frame by frame: an X client that records the screen's contents on every
 * damage event and tells when the screen settled.
 *
 *   xframes [options] -- program [args...]   start the program and watch its start
 *   xframes [options] --commands             act on the display as told on standard input
 *
 * Options:
 *   --quiet MS     the screen counts as settled once nothing has changed for MS (default 1500)
 *   --timeout MS   give up waiting for a settled screen after MS (default 60000)
 *   --frames       print every recorded frame: its time, the most common colour of the window and
 *                  that colour's share of it in per cent (100: a blank frame)
 *   --dump DIR     write every recorded frame as DIR/<n>-<ms>.ppm (the window's area)
 *   --until-colour #rrggbb
 *                  a start counts as settled only on a frame of this most common colour (a page
 *                  whose text comes late is not taken as settled on its empty window)
 *
 * A start reports, in milliseconds from just before the program is started:
 *   mapped <ms>    the first top-level window is on the screen (mapped there, or moved there)
 *   first <ms>     the first frame drawn after the map
 *   settled <ms>   the first frame after which the screen stays as it ends
 *   frames <n>     frames recorded after the map
 *   colour #rrggbb the most common colour of the window (the screen in --commands) as it ends
 * and ends the program (its process group) once the screen has been quiet for --quiet. The
 * pointer is put in the screen's bottom-right corner first.
 *
 * With --commands, each line is one action, answered with the same lines counted from the action
 * (first: the first frame that differs from the screen before the action):
 *   click X Y      press and release the first button at X, Y (XTest)
 *   key NAME       press and release a key by its keysym name (Return, Escape, a, ...)
 *   mark           nothing: only start the clock
 *   wheel X Y N MS scroll down: the pointer to X, Y, then N turns of the wheel, one every MS (XTest);
 *                  the answer adds "wheeled <ms>", when the last turn was sent
 *   quit           end
 * "ready #rrggbb" is printed once the client listens. The colours are those of the largest window
 * on the screen at that moment. Damage only a few pixels wide (a text caret's blink) is not a
 * frame. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    double ms;
    uint64_t hash;
    unsigned colour;
    unsigned share; /* of the window's area in that colour, in per cent: 100 for a blank frame */
} Frame;

static Display *dpy;
static Window root;
static int screen_w, screen_h;
static int damage_event;
static XShmSegmentInfo shm;
static XImage *image;
static Frame *frames;
static size_t frame_count, frame_cap;
static int win_x, win_y, win_w, win_h; /* the watched window's area, the screen until one maps */
static Window watched;
static const char *dump_dir;
static int print_frames;
static long until_colour = -1;
static double origin;
/* The wheel turns of a "wheel" action still to send, and when the next is due: sent from the
 * loop that records the frames, so the frames of the scroll are recorded as they come. */
static int wheel_left;
static double wheel_every, wheel_next, wheeled = -1;

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void die(const char *what)
{
    fprintf(stderr, "xframes: %s\n", what);
    exit(1);
}

static uint64_t hash_image(void)
{
    uint64_t h = 1469598103934665603ull;
    const uint64_t *p = (const uint64_t *)image->data;
    size_t n = (size_t)image->bytes_per_line * image->height / 8;
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

static unsigned pixel(int x, int y)
{
    const uint32_t *row = (const uint32_t *)(image->data + (size_t)y * image->bytes_per_line);
    return row[x] & 0xffffff;
}

/* The most common colour inside the window's area, on a grid of samples, in buckets of 16 levels
 * per channel; answered as one sampled colour of the winning bucket, and its share of the samples
 * in per cent (rounded down, so only a frame of that colour alone is 100). */
static unsigned main_colour(unsigned *share)
{
    static unsigned counts[4096], sample[4096];
    memset(counts, 0, sizeof counts);
    int x0 = win_x < 0 ? 0 : win_x, y0 = win_y < 0 ? 0 : win_y;
    int x1 = win_x + win_w > screen_w ? screen_w : win_x + win_w;
    int y1 = win_y + win_h > screen_h ? screen_h : win_y + win_h;
    for (int y = y0; y < y1; y += 4)
        for (int x = x0; x < x1; x += 4) {
            unsigned c = pixel(x, y);
            unsigned b = ((c >> 12) & 0xf00) | ((c >> 8) & 0xf0) | ((c >> 4) & 0xf);
            counts[b]++;
            sample[b] = c;
        }
    unsigned best = 0, total = 0;
    for (unsigned b = 0; b < 4096; b++) {
        total += counts[b];
        if (counts[b] > counts[best])
            best = b;
    }
    *share = total ? (unsigned)((uint64_t)counts[best] * 100 / total) : 100;
    return sample[best];
}

static void dump(size_t n, double ms)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%03zu-%05.0f.ppm", dump_dir, n, ms);
    FILE *f = fopen(path, "wb");
    if (!f)
        die("cannot write a frame into the dump folder");
    int x0 = win_x < 0 ? 0 : win_x, y0 = win_y < 0 ? 0 : win_y;
    int x1 = win_x + win_w > screen_w ? screen_w : win_x + win_w;
    int y1 = win_y + win_h > screen_h ? screen_h : win_y + win_h;
    fprintf(f, "P6\n%d %d\n255\n", x1 - x0, y1 - y0);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            unsigned c = pixel(x, y);
            unsigned char rgb[3] = { (c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff };
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
}

static uint64_t grab(void)
{
    if (!XShmGetImage(dpy, root, image, 0, 0, AllPlanes))
        die("XShmGetImage failed");
    return hash_image();
}

static void record(double at)
{
    uint64_t h = grab();
    if (frame_count && frames[frame_count - 1].hash == h)
        return;
    if (frame_count == frame_cap) {
        frame_cap = frame_cap ? frame_cap * 2 : 256;
        frames = realloc(frames, frame_cap * sizeof *frames);
        if (!frames)
            die("out of memory");
    }
    Frame *f = &frames[frame_count];
    f->ms = at - origin;
    f->hash = h;
    f->colour = main_colour(&f->share);
    if (dump_dir)
        dump(frame_count, f->ms);
    frame_count++;
}

static int on_screen(int x, int y, int w, int h) { return x < screen_w && y < screen_h && x + w > 0 && y + h > 0; }

/* A top-level window mapped on the screen (not GTK's small helpers) becomes the watched one,
 * one that bypasses the window manager as well: it is on the screen all the same. A window
 * mapped off the screen is shown to nobody: it becomes the watched one when it is moved onto
 * the screen. */
static Window off_screen;

static int take_map(XEvent *ev)
{
    if (watched)
        return 0;
    Window w;
    int x, y, width, height;
    if (ev->type == MapNotify) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(dpy, ev->xmap.window, &attrs))
            return 0;
        w = ev->xmap.window, x = attrs.x, y = attrs.y, width = attrs.width, height = attrs.height;
    } else if (ev->type == ConfigureNotify && ev->xconfigure.window == off_screen) {
        /* Moved while withdrawn (on its way to a window manager, which maps a frame of its own
         * around it later) it shows nothing yet: the screen there is the desktop's. */
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(dpy, off_screen, &attrs) || attrs.map_state != IsViewable)
            return 0;
        w = off_screen, x = ev->xconfigure.x, y = ev->xconfigure.y;
        width = ev->xconfigure.width, height = ev->xconfigure.height;
    } else {
        return 0;
    }
    if (width < 10 || height < 10)
        return 0;
    if (!on_screen(x, y, width, height)) {
        off_screen = w;
        return 0;
    }
    watched = w;
    win_x = x;
    win_y = y;
    win_w = width;
    win_h = height;
    return 1;
}

/* Waits for events until `deadline`; answers 1 when a frame-worthy change (or a map) arrived. */
static int wait_change(double deadline, int *mapped)
{
    int changed = 0;
    int fd = ConnectionNumber(dpy);
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == damage_event + XDamageNotify) {
                XDamageNotifyEvent *d = (XDamageNotifyEvent *)&ev;
                if (d->area.width > 3 && d->area.height > 0)
                    changed = 1;
            } else if (take_map(&ev)) {
                *mapped = 1;
                changed = 1;
            }
        }
        if (changed)
            return 1;
        double left = deadline - now_ms();
        if (left <= 0)
            return 0;
        struct pollfd p = { fd, POLLIN, 0 };
        poll(&p, 1, left > 1000 ? 1000 : (int)left + 1);
    }
}

/* Records frames until the screen has been quiet for `quiet` ms (once `need_map` is met) or the
 * time-out; answers the index of the first frame of the last unchanged run. */
static void wheel_turn(void)
{
    XTestFakeButtonEvent(dpy, 5, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 5, False, CurrentTime);
    XFlush(dpy);
    wheeled = now_ms() - origin;
    wheel_next += wheel_every;
    wheel_left--;
}

static size_t settle(double quiet, double timeout, int need_map, double *mapped_at)
{
    double start = now_ms();
    int mapped = !need_map;
    for (;;) {
        int got_map = 0;
        double deadline = now_ms() + quiet;
        if (deadline > start + timeout)
            deadline = start + timeout;
        if (wheel_left && wheel_next < deadline)
            deadline = wheel_next;
        if (wheel_left && now_ms() >= wheel_next) {
            wheel_turn();
            continue;
        }
        if (!wait_change(deadline, &got_map)) {
            if (wheel_left)
                continue;
            int done = mapped && (until_colour < 0 || (frame_count && frames[frame_count - 1].colour == (unsigned)until_colour));
            if (done || now_ms() >= start + timeout)
                break;
            continue;
        }
        if (got_map && !mapped) {
            mapped = 1;
            *mapped_at = now_ms() - origin;
        }
        if (mapped)
            record(now_ms());
        if (now_ms() >= start + timeout) {
            fprintf(stderr, "xframes: the screen did not settle within %.0f ms\n", timeout);
            break;
        }
    }
    size_t last = frame_count;
    while (last > 1 && frames[last - 2].hash == frames[frame_count - 1].hash)
        last--;
    return last ? last - 1 : 0;
}

static void report(size_t stable, double mapped_at, size_t from)
{
    if (mapped_at >= 0)
        printf("mapped %.1f\n", mapped_at);
    if (frame_count > from) {
        printf("first %.1f\n", frames[from].ms);
        printf("settled %.1f\n", frames[stable].ms);
    } else {
        printf("first 0\nsettled 0\n");
    }
    printf("frames %zu\n", frame_count - from);
    if (wheeled >= 0)
        printf("wheeled %.1f\n", wheeled);
    wheeled = -1;
    if (frame_count)
        printf("colour #%06x\n", frames[frame_count - 1].colour);
    if (print_frames)
        for (size_t i = from; i < frame_count; i++)
            printf("frame %.1f #%06x %u%%%s\n", frames[i].ms, frames[i].colour, frames[i].share, i >= stable ? " final" : "");
    printf("end\n");
    fflush(stdout);
}

static void open_display(void)
{
    /* A server that has many clients coming and going can refuse one for a moment. */
    for (int tries = 0; !dpy && tries < 50; tries++) {
        dpy = XOpenDisplay(NULL);
        if (!dpy)
            usleep(100000);
    }
    if (!dpy)
        die("cannot open the display");
    root = DefaultRootWindow(dpy);
    screen_w = DisplayWidth(dpy, DefaultScreen(dpy));
    screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
    win_w = screen_w;
    win_h = screen_h;
    int error_base, major, minor;
    if (!XDamageQueryExtension(dpy, &damage_event, &error_base))
        die("the display has no DAMAGE extension");
    if (!XShmQueryExtension(dpy))
        die("the display has no MIT-SHM extension");
    if (!XTestQueryExtension(dpy, &error_base, &error_base, &major, &minor))
        die("the display has no XTEST extension");
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XDamageCreate(dpy, root, XDamageReportRawRectangles);
    Visual *visual = DefaultVisual(dpy, DefaultScreen(dpy));
    image = XShmCreateImage(dpy, visual, DefaultDepth(dpy, DefaultScreen(dpy)), ZPixmap, NULL, &shm, screen_w, screen_h);
    if (!image || image->bits_per_pixel != 32)
        die("a 24- or 32-bit screen is needed");
    shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600);
    if (shm.shmid < 0)
        die("shmget failed");
    shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(dpy, &shm);
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, NULL);
}

static void act(const char *line)
{
    int x, y, turns;
    double every;
    char name[64];
    if (sscanf(line, "click %d %d", &x, &y) == 2) {
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XSync(dpy, False);
        origin = now_ms();
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    } else if (sscanf(line, "wheel %d %d %d %lf", &x, &y, &turns, &every) == 4 && turns > 0 && every >= 0) {
        wheel_left = turns;
        wheel_every = every;
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XSync(dpy, False);
        origin = wheel_next = now_ms();
    } else if (sscanf(line, "key %63s", name) == 1) {
        KeySym sym = XStringToKeysym(name);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
        if (!code) {
            fprintf(stderr, "xframes: no key %s\n", name);
            origin = now_ms();
            return;
        }
        origin = now_ms();
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    } else {
        origin = now_ms();
    }
    XFlush(dpy);
}

int main(int argc, char **argv)
{
    double quiet = 1500, timeout = 60000;
    int commands = 0, i = 1;
    for (; i < argc; i++) {
        if (!strcmp(argv[i], "--quiet") && i + 1 < argc)
            quiet = atof(argv[++i]);
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout = atof(argv[++i]);
        else if (!strcmp(argv[i], "--frames"))
            print_frames = 1;
        else if (!strcmp(argv[i], "--dump") && i + 1 < argc)
            dump_dir = argv[++i];
        else if (!strcmp(argv[i], "--until-colour") && i + 1 < argc) {
            i++;
            until_colour = strtol(argv[i] + (argv[i][0] == '#'), NULL, 16);
        } else if (!strcmp(argv[i], "--commands"))
            commands = 1;
        else if (!strcmp(argv[i], "--")) {
            i++;
            break;
        } else {
            fprintf(stderr, "usage: xframes [--quiet MS] [--timeout MS] [--frames] [--dump DIR] [--until-colour #rrggbb] (--commands | -- program [args...])\n");
            return 2;
        }
    }
    if (dump_dir)
        mkdir(dump_dir, 0755);
    open_display();

    if (!commands) {
        if (i >= argc)
            die("no program to start");
        /* The pointer waits in the screen's corner, away from the window: a start is not timed
         * to the end of a hover effect under wherever the last run left it. */
        XTestFakeMotionEvent(dpy, -1, screen_w - 1, screen_h - 1, CurrentTime);
        XSync(dpy, False);
        origin = now_ms();
        pid_t pid = fork();
        if (pid < 0)
            die("fork failed");
        if (pid == 0) {
            /* The report owns standard output; what the program prints goes nowhere. */
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            setpgid(0, 0);
            execvp(argv[i], argv + i);
            _exit(127);
        }
        setpgid(pid, pid);
        double mapped_at = -1;
        size_t stable = settle(quiet, timeout, 1, &mapped_at);
        report(stable, mapped_at, 0);
        kill(-pid, SIGTERM);
        return 0;
    }

    /* The colours are taken from the largest window shown. */
    Window parent, *children = NULL;
    unsigned count = 0;
    long best = 0;
    if (XQueryTree(dpy, root, &root, &parent, &children, &count)) {
        for (unsigned c = 0; c < count; c++) {
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(dpy, children[c], &attrs) || attrs.map_state != IsViewable || attrs.override_redirect)
                continue;
            if ((long)attrs.width * attrs.height > best) {
                best = (long)attrs.width * attrs.height;
                win_x = attrs.x;
                win_y = attrs.y;
                win_w = attrs.width;
                win_h = attrs.height;
            }
        }
        XFree(children);
    }
    /* The first frame of every action is compared with the screen as it stood before it. */
    record(now_ms());
    printf("ready #%06x\n", frames[0].colour);
    fflush(stdout);
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        if (!strncmp(line, "quit", 4))
            break;
        size_t before = frame_count;
        uint64_t was = frames[frame_count - 1].hash;
        /* Changes that arrived between actions belong to no action. */
        int ignored = 0;
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            take_map(&ev);
            ignored = 1;
        }
        if (ignored) {
            record(now_ms());
            before = frame_count;
            was = frames[frame_count - 1].hash;
        }
        act(line);
        double none = -1;
        size_t stable = settle(quiet, timeout, 0, &none);
        if (frame_count == before) {
            printf("first 0\nsettled 0\nframes 0\ncolour #%06x\nend\n", frames[frame_count - 1].colour);
            fflush(stdout);
            continue;
        }
        (void)was;
        if (stable < before)
            stable = before;
        report(stable, -1, before);
    }
    return 0;
}
