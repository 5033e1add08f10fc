/*
 * Serial port and packet link of navrec.
 *
 * One port per process, kept in a static record whose address is the
 * handle every operation takes.  Packets travel in frames:
 *
 *   DLE id size payload... checksum DLE ETX
 *
 * where every 0x10 in the size, payload and checksum is sent twice and the
 * checksum makes id + size + payload + checksum a multiple of 256.
 */
#include "gps.h"

#include <ctype.h>
#include <err.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#define GPS_READ_BUFFER 512
#define GPS_FRAME_TIMEOUT 10 /* seconds allowed for each byte inside a frame */

struct gps_state {
    int level;             /* diagnostic level */
    int fd;                /* open port, -1 while closed */
    char *path;            /* copy of the device path */
    struct termios saved;  /* attributes found at open, put back at close */
    int rpos;              /* next buffered byte to hand out */
    int rcount;            /* bytes held in rbuf */
    unsigned char rbuf[GPS_READ_BUFFER];
    int types[6];          /* record type numbers, see the accessors below */
};

static gps_state port = {0, -1, NULL, {0}, 0, 0, {0}, {0, 0, 0, 0, 0, 0}};

static int valid(const gps_state *gps)
{
    return gps == &port;
}

/* Warning about a failed port operation, with the system error text. */
static void port_warning(gps_state *gps)
{
    if (gps->level != 0)
        warn("%s", gps->path ? gps->path : "(closed)");
}

gps_state *gps_open(const char *path, int level)
{
    gps_state *gps = &port;
    struct termios tio;

    gps->level = level;

    free(gps->path);
    gps->path = strdup(path);
    if (gps->path == NULL)
        err(1, "serial port name too large");

    /* Non-blocking, so that opening does not wait for a carrier. */
    gps->fd = open(gps->path, O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (gps->fd < 0)
        err(1, "can't open gps device `%s'", gps->path);

    if (tcgetattr(gps->fd, &gps->saved) < 0)
        err(1, "TIOCGETA");

    /*
     * Raw line: no input or output processing, no echo, signals or line
     * editing; 8 data bits, no parity, one stop bit, receiver on, modem
     * lines ignored; every special character off; a read returns as soon as
     * one byte is there; 9600 baud both ways.
     */
    memset(&tio, 0, sizeof tio);
    tio.c_cflag = CS8 | CREAD | CLOCAL;
    for (size_t i = 0; i < NCCS; i++)
        tio.c_cc[i] = _POSIX_VDISABLE;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);

    if (tcsetattr(gps->fd, TCSAFLUSH, &tio) < 0)
        err(1, "TIOCSETAF");

    gps->rpos = 0;
    gps->rcount = 0;
    return gps;
}

void gps_close(gps_state *gps)
{
    if (!valid(gps)) {
        if (port.level != 0)
            warnx("gpsClose called with invalid handle");
        return;
    }
    if (gps->fd == -1) {
        if (gps->level != 0)
            warnx("gpsClose called when no file opened");
        return;
    }
    if (tcsetattr(gps->fd, TCSAFLUSH, &gps->saved) < 0)
        err(1, "TIOCSETAF");
    close(gps->fd);
    gps->fd = -1;
    gps->level = 0;
    gps->rpos = 0;
    gps->rcount = 0;
    free(gps->path);
    gps->path = NULL;
}

int gps_debug(gps_state *gps)
{
    return valid(gps) ? gps->level : 0;
}

int gps_read(gps_state *gps, unsigned char *byte, int timeout)
{
    if (!valid(gps) || gps->fd < 0)
        return -1;

    if (gps->rpos >= gps->rcount) {
        struct pollfd pfd;
        int ready;
        ssize_t n;

        pfd.fd = gps->fd;
        pfd.events = POLLIN;
        do {
            pfd.revents = 0;
            ready = poll(&pfd, 1, timeout < 0 ? -1 : timeout * 1000);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            port_warning(gps);
            return -1;
        }
        if (ready == 0)
            return 0;

        gps->rpos = 0;
        gps->rcount = 0;
        n = read(gps->fd, gps->rbuf, sizeof gps->rbuf);
        if (n <= 0) {
            if (n == 0)
                errno = EIO; /* the line hung up */
            port_warning(gps);
            return -1;
        }
        gps->rcount = (int)n;
        if (gps->level >= 5)
            gps_display('<', gps->rbuf, gps->rcount);
    }

    *byte = gps->rbuf[gps->rpos++];
    return 1;
}

int gps_write(gps_state *gps, const unsigned char *bytes, int count)
{
    if (!valid(gps) || gps->fd < 0)
        return -1;

    while (count > 0) {
        ssize_t n = write(gps->fd, bytes, (size_t)count);
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            port_warning(gps);
            return -1;
        }
        if (gps->level >= 5)
            gps_display('>', bytes, (int)n);
        bytes += n;
        count -= (int)n;
    }
    return 1;
}

unsigned char *gps_frame(const unsigned char *packet, int *length)
{
    int len = *length;
    unsigned char *frame;
    unsigned char sum;
    int n = 0;

    if (len < 1 || len > 256) {
        /* A packet is an id and at most 255 payload bytes. */
        errno = EINVAL;
        warn("%s: bad packet length", "gps_frame");
        return NULL;
    }

    frame = malloc(2 * (size_t)len + 10);
    if (frame == NULL) {
        warn("%s: no memory", "gps_frame");
        return NULL;
    }

    frame[n++] = GPS_DLE;
    frame[n++] = packet[0];
    sum = packet[0];

    frame[n++] = (unsigned char)(len - 1);
    if (len - 1 == GPS_DLE)
        frame[n++] = GPS_DLE;
    sum += (unsigned char)(len - 1);

    for (int i = 1; i < len; i++) {
        frame[n++] = packet[i];
        if (packet[i] == GPS_DLE)
            frame[n++] = GPS_DLE;
        sum += packet[i];
    }

    sum = (unsigned char)-sum;
    frame[n++] = sum;
    if (sum == GPS_DLE)
        frame[n++] = GPS_DLE;

    frame[n++] = GPS_DLE;
    frame[n++] = GPS_ETX;

    *length = n;
    return frame;
}

int gps_send(gps_state *gps, const unsigned char *packet, int length)
{
    int flen = length;
    unsigned char *frame = gps_frame(packet, &flen);
    int result;

    if (frame == NULL)
        return -1;
    if (gps_debug(gps) >= 4)
        gps_display('}', packet, length);
    result = gps_write(gps, frame, flen);
    free(frame);
    return result;
}

static int send_ack_packet(gps_state *gps, int pid, int id)
{
    unsigned char packet[3];

    packet[0] = (unsigned char)pid;
    packet[1] = (unsigned char)id;
    packet[2] = 0;
    return gps_send(gps, packet, 3);
}

int gps_send_ack(gps_state *gps, int id)
{
    return send_ack_packet(gps, GPS_PID_ACK, id);
}

int gps_send_nak(gps_state *gps, int id)
{
    return send_ack_packet(gps, GPS_PID_NAK, id);
}

int gps_recv(gps_state *gps, int timeout, unsigned char *buffer, int *length)
{
    const int capacity = *length;
    unsigned char c;
    unsigned char sum = 0;
    int after_dle;
    int ndata = 0;  /* data bytes seen: id, size, payload, checksum */
    int stored = 0; /* bytes stored in the buffer: id, payload, checksum */
    int size = 0;
    int r;

    if (capacity < 1)
        return -1;

    /* Skip everything up to the first DLE. */
    for (;;) {
        r = gps_read(gps, &c, timeout);
        if (r < 0) {
            gps_printf(gps, 2, "%s: sync error\n", "gps_recv");
            return -1;
        }
        if (r == 0) {
            gps_printf(gps, 2, "%s: timeout\n", "gps_recv");
            return 0;
        }
        if (c == GPS_DLE)
            break;
    }

    /* The starting DLE marks the byte after it, as every DLE does. */
    after_dle = 1;
    for (;;) {
        r = gps_read(gps, &c, GPS_FRAME_TIMEOUT);
        if (r != 1) {
            gps_printf(gps, 2, "%s: frame error\n", "gps_recv");
            return -1;
        }
        if (after_dle) {
            after_dle = 0;
            if (c == GPS_ETX)
                break;
        } else if (c == GPS_DLE) {
            after_dle = 1;
            continue;
        }

        sum += c;
        if (ndata == 1)
            size = c;
        else
            buffer[stored++] = c;
        ndata++;

        if (stored >= capacity) {
            gps_printf(gps, 1, "%s: frame too large for %d byte buffer\n", "gps_recv", capacity);
            return -1;
        }
    }

    /* A frame needs at least an id, a size and a checksum. */
    if (ndata < 3) {
        gps_printf(gps, 1, "%s: bad frame len, %d expected, %d received\n", "gps_recv",
                   size + 1, stored > 0 ? stored - 1 : 0);
        return -1;
    }

    r = stored - 1; /* id and payload, without the checksum */
    if (r != size + 1)
        gps_printf(gps, 1, "%s: bad frame len, %d expected, %d received\n", "gps_recv", size + 1, r);

    if (sum != 0) {
        if (gps_debug(gps) >= 4)
            gps_display('!', buffer, r);
        return -1;
    }

    *length = r;
    if (gps_debug(gps) >= 4)
        gps_display('{', buffer, r);
    return 1;
}

int gps_wait(gps_state *gps, int id, int timeout)
{
    unsigned char *buffer = malloc(GPS_PACKET_MAX);
    int result = -1;

    if (buffer == NULL)
        return -1;

    for (int i = 0; i < 4; i++) {
        int len = GPS_PACKET_MAX;

        if (gps_recv(gps, timeout, buffer, &len) != 1)
            break;
        if (len < 3)
            continue;
        if (buffer[0] == GPS_PID_NAK && buffer[1] == (unsigned char)id) {
            result = 0;
            break;
        }
        if (buffer[0] == GPS_PID_ACK && buffer[1] == (unsigned char)id) {
            result = 1;
            break;
        }
    }
    free(buffer);
    return result;
}

int gps_send_wait(gps_state *gps, const unsigned char *packet, int length, int timeout)
{
    int flen = length;
    unsigned char *frame = gps_frame(packet, &flen);
    int result = -1;

    if (frame == NULL)
        return -1;
    if (gps_debug(gps) >= 4)
        gps_display('}', packet, length);

    for (int attempt = 0; attempt < 4; attempt++) {
        if (gps_write(gps, frame, flen) != 1) {
            if (attempt == 0)
                break; /* result stays -1 */
            continue;  /* result stays at the refusal before */
        }
        result = gps_wait(gps, packet[0], timeout);
        if (result != 0)
            break;
    }

    free(frame);
    return result;
}

void gps_printf(gps_state *gps, int level, const char *format, ...)
{
    va_list ap;

    if (gps_debug(gps) < level)
        return;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}

void gps_display(int tag, const unsigned char *bytes, int count)
{
    for (int start = 0; start < count; start += 10) {
        int n = count - start < 10 ? count - start : 10;
        char line[48 + 10 + 2];

        memset(line, ' ', 48);
        line[1] = (char)tag;
        for (int k = 0; k < n; k++) {
            unsigned char b = bytes[start + k];
            char digits[4];

            snprintf(digits, sizeof digits, "%03u", b);
            memcpy(line + 4 + 4 * k, digits, 3);
            line[48 + k] = (b < 128 && isprint(b)) ? (char)b : '.';
        }
        line[48 + n] = '\n';
        fwrite(line, 1, (size_t)(48 + n + 1), stderr);
    }
}

/* Record type numbers.  A setter given a wrong handle does nothing, a
 * getter gives -1. */
enum { T_WPT, T_RTE_HDR, T_RTE_WPT, T_RTE_LNK, T_TRK_HDR, T_TRK };

static void set_type(gps_state *gps, int which, int type)
{
    if (valid(gps))
        gps->types[which] = type;
}

static int get_type(gps_state *gps, int which)
{
    return valid(gps) ? gps->types[which] : -1;
}

void gps_set_wpt_type(gps_state *gps, int type) { set_type(gps, T_WPT, type); }
int gps_get_wpt_type(gps_state *gps) { return get_type(gps, T_WPT); }
void gps_set_rte_hdr_type(gps_state *gps, int type) { set_type(gps, T_RTE_HDR, type); }
int gps_get_rte_hdr_type(gps_state *gps) { return get_type(gps, T_RTE_HDR); }
void gps_set_rte_wpt_type(gps_state *gps, int type) { set_type(gps, T_RTE_WPT, type); }
int gps_get_rte_wpt_type(gps_state *gps) { return get_type(gps, T_RTE_WPT); }
void gps_set_rte_lnk_type(gps_state *gps, int type) { set_type(gps, T_RTE_LNK, type); }
int gps_get_rte_lnk_type(gps_state *gps) { return get_type(gps, T_RTE_LNK); }
void gps_set_trk_hdr_type(gps_state *gps, int type) { set_type(gps, T_TRK_HDR, type); }
int gps_get_trk_hdr_type(gps_state *gps) { return get_type(gps, T_TRK_HDR); }
void gps_set_trk_type(gps_state *gps, int type) { set_type(gps, T_TRK, type); }
int gps_get_trk_type(gps_state *gps) { return get_type(gps, T_TRK); }
