/*
 * libFuzzer harness for navrec's receiving side.
 *
 * The input is what a receiver sends: its first byte picks the diagnostic
 * level, the rest is the byte stream on the line.  The whole session runs
 * on it: identification with the capability list, then every transfer
 * command, each packet going through the frame parser, the record printer
 * and the screen snapshot.  The line is one end of a socket pair whose
 * other end holds the input and is then shut, so the session never waits:
 * once the input is used up every read sees the end of the line.  What the
 * program writes to the line is read and dropped by a second thread.
 *
 * Build with the other navrec sources but navrec.c, e.g.
 *   clang -g -O1 -pthread -fsanitize=fuzzer,address,undefined -I.. \
 *       navrec_fuzz.c ../gpscmd.c ../gpsprint.c ../gpsscreen.c -o navrec_fuzz
 */

/* The port record is private to the link layer; the harness sets its
 * descriptor directly instead of opening a terminal. */
#include "../gpslink.c"

#include <pthread.h>
#include <stdint.h>
#include <sys/socket.h>

static char line_name[] = "fuzz-line";

int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    /* Records, images and diagnostics are not of interest, only what the
     * code does to memory; the sanitizers report on descriptor 2. */
    if (freopen("/dev/null", "w", stdout) == NULL)
        abort();
    stderr = fopen("/dev/null", "w");
    if (stderr == NULL)
        abort();
    return 0;
}

/* Reads and drops what the program writes, until the line is closed. */
static void *drain(void *arg)
{
    int fd = *(int *)arg;
    unsigned char sink[4096];

    while (read(fd, sink, sizeof sink) > 0)
        ;
    return NULL;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int commands[] = {GPS_CMD_DATE_TIME, GPS_CMD_WAYPOINTS, GPS_CMD_ROUTES, GPS_CMD_TRACKS,
                                   GPS_CMD_SCREEN};
    int sv[2];
    size_t done = 1;
    pthread_t drainer;

    if (size < 1 || size > 65536)
        return 0;
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0)
        abort();

    while (done < size) {
        ssize_t n = write(sv[1], data + done, size - done);
        if (n <= 0)
            abort();
        done += (size_t)n;
    }
    shutdown(sv[1], SHUT_WR);
    if (pthread_create(&drainer, NULL, drain, &sv[1]) != 0)
        abort();

    port.fd = sv[0];
    port.path = line_name;
    port.level = (int)(data[0] % 8) - 2;
    port.rpos = 0;
    port.rcount = 0;

    if (gps_version(&port, 1) == 1)
        for (size_t i = 0; i < sizeof commands / sizeof commands[0]; i++)
            gps_cmd(&port, commands[i]);

    fflush(stdout);
    close(sv[0]);
    pthread_join(drainer, NULL);
    close(sv[1]);
    port.fd = -1;
    port.path = NULL;
    port.level = 0;
    return 0;
}
