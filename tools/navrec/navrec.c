/*
 * navrec: reads the waypoints, routes, tracks and UTC date and time of a
 * Garmin GPS receiver over a serial line and prints them as text, or
 * writes a snapshot of its screen as a portable pixmap.
 *
 *   navrec [-vwrtus] [-d debug-level] [-p port]
 */
#include "gps.h"

#include <err.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void usage(const char *name)
{
    fprintf(stderr, "usage: %s [-vwrtus] [-d debug-level] [-p port]\n", name);
    exit(1);
}

/* A diagnostic level: a whole, non-zero int in C notation. */
static int parse_level(const char *text, int *level)
{
    char *end;
    long v;

    errno = 0;
    v = strtol(text, &end, 0);
    if (end == text || *end != '\0' || errno == ERANGE || v == 0 || v < INT_MIN || v > INT_MAX)
        return 0;
    *level = (int)v;
    return 1;
}

int main(int argc, char **argv)
{
    const char *port = "/dev/gps";
    int level = 0;
    int want_time = 0, want_wpt = 0, want_rte = 0, want_trk = 0, want_screen = 0;
    gps_state *gps;
    int c;

    while ((c = getopt(argc, argv, "d:vwrtusp:")) != -1) {
        switch (c) {
        case 'd':
            if (!parse_level(optarg, &level)) {
                fprintf(stderr, "`%s' is a bad debug value\n", optarg);
                usage(argv[0]);
            }
            break;
        case 'p':
            port = optarg;
            break;
        case 'u':
            want_time = 1;
            break;
        case 'w':
            want_wpt = 1;
            break;
        case 'r':
            want_rte = 1;
            break;
        case 't':
            want_trk = 1;
            break;
        case 's':
            want_screen = 1;
            break;
        case 'v':
            errx(1, "software version %s", NAVREC_VERSION);
        default:
            usage(argv[0]);
        }
    }

    if (optind < argc)
        errx(1, "unknown command line argument: %s ...", argv[optind]);

    if (!want_time && !want_wpt && !want_rte && !want_trk && !want_screen)
        want_time = want_wpt = want_rte = want_trk = 1;

    if (want_screen && (want_time || want_wpt || want_rte || want_trk))
        errx(1, "-s may not be used with -wrtu");

    gps = gps_open(port, level);

    if (!want_screen)
        printf("[navrec version %s]\n", NAVREC_VERSION);

    if (gps_version(gps, !want_screen) != 1)
        errx(1, "can't communicate with GPS unit");

    if (want_time)
        gps_cmd(gps, GPS_CMD_DATE_TIME);
    if (want_wpt)
        gps_cmd(gps, GPS_CMD_WAYPOINTS);
    if (want_rte)
        gps_cmd(gps, GPS_CMD_ROUTES);
    if (want_trk)
        gps_cmd(gps, GPS_CMD_TRACKS);
    if (want_screen)
        gps_cmd(gps, GPS_CMD_SCREEN);

    gps_close(gps);
    return 0;
}
