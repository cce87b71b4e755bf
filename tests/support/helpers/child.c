/* A child for the runner tests. Each argument is one step, done in order:
 *   out=TEXT  err=TEXT    write TEXT to standard output / error
 *   outx=HEX  errx=HEX    write raw bytes given in hexadecimal
 *   both=N                write N bytes to each of standard output and error, interleaved in
 *                         small chunks, so a runner that drains one pipe at a time deadlocks
 *   sleep=MS              sleep
 *   pid=PATH              write the process id to PATH
 *   touch=PATH            create PATH (to show that the child lived to this step)
 *   exit=CODE             exit with CODE
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0)
            return; /* a closed pipe: carry on like a Windows child would */
        p += w;
        n -= (size_t)w;
    }
}

static void write_hex(int fd, const char* hex)
{
    char bytes[1024];
    size_t n = 0;
    for (; hex[0] && hex[1] && n < sizeof bytes; hex += 2) {
        char pair[3] = { hex[0], hex[1], 0 };
        bytes[n++] = (char)strtol(pair, NULL, 16);
    }
    write_all(fd, bytes, n);
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!strncmp(a, "out=", 4))
            write_all(1, a + 4, strlen(a + 4));
        else if (!strncmp(a, "err=", 4))
            write_all(2, a + 4, strlen(a + 4));
        else if (!strncmp(a, "outx=", 5))
            write_hex(1, a + 5);
        else if (!strncmp(a, "errx=", 5))
            write_hex(2, a + 5);
        else if (!strncmp(a, "both=", 5)) {
            long total = atol(a + 5);
            char chunk[4096];
            memset(chunk, 'x', sizeof chunk);
            for (long done = 0; done < total;) {
                size_t n = (size_t)(total - done < (long)sizeof chunk ? total - done : (long)sizeof chunk);
                write_all(1, chunk, n);
                write_all(2, chunk, n);
                done += (long)n;
            }
        } else if (!strncmp(a, "sleep=", 6)) {
            long ms = atol(a + 6);
            struct timespec ts = { ms / 1000, (ms % 1000) * 1000000L };
            while (nanosleep(&ts, &ts) != 0) { }
        } else if (!strncmp(a, "pid=", 4)) {
            FILE* f = fopen(a + 4, "w");
            if (f) {
                fprintf(f, "%ld", (long)getpid());
                fclose(f);
            }
        } else if (!strncmp(a, "touch=", 6)) {
            FILE* f = fopen(a + 6, "w");
            if (f)
                fclose(f);
        } else if (!strncmp(a, "exit=", 5))
            return atoi(a + 5);
    }
    return 0;
}
