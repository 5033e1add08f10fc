/*
 * Record printing of navrec: each packet of a transfer answer becomes text
 * on standard output.  Records are read through layout tables, one row per
 * receiver data type; offsets count the packet id as byte 0, and an offset
 * of 0 means the data type has no such field.
 */
#include "gps.h"

#include <err.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Seconds from 1970-01-01 to 1989-12-31, the receivers' epoch (UTC). */
#define GPS_EPOCH_OFFSET 631065600L

/* The table rows are positional, so a member added here needs a value at the same place in every
   row. In row 100 the six identifier characters fill bytes 1 to 6, which puts the latitude at 7
   and the longitude at 11. */
struct wpt_layout {
    int type;
    int lat, lon;
    int ident;              /* 0: identifier and comment are strings at cmnt */
    int alt;
    int smbl, smbl_size;
    int dspl;
    int wpt_class;
    /* These bytes are printed in hex straight after the class, and only when the class is not 0. */
    int subclass, subclass_len;
    int cmnt;               /* comment, or the first of the strings */
    /* Stays 0 in the rows without an identifier offset, where a NUL ends each text instead. */
    int cmnt_len;
};

/* The first row with a matching type wins, so types must be unique; their order is free. Offsets
   can be checked by adding sizes: in row 108 the subclass covers 7 + 18 = 25, where the latitude
   begins. */
static const struct wpt_layout winfo[] = {
    {100, 7, 11, 1, 0, 0, 0, 0, 0, 0, 0, 19, 40},
    {101, 7, 11, 1, 0, 63, 1, 0, 0, 0, 0, 19, 40},
    {102, 7, 11, 1, 0, 63, 2, 0, 0, 0, 0, 19, 40},
    {103, 7, 11, 1, 0, 59, 1, 60, 0, 0, 0, 19, 40},
    {104, 7, 11, 1, 0, 63, 2, 65, 0, 0, 0, 19, 40},
    {105, 1, 5, 0, 0, 9, 2, 0, 0, 0, 0, 11, 0},
    {106, 15, 19, 0, 0, 23, 2, 0, 1, 2, 13, 25, 0},
    {107, 7, 11, 1, 0, 59, 1, 60, 0, 0, 0, 19, 40},
    {108, 25, 29, 0, 33, 5, 2, 3, 1, 7, 18, 49, 0},
    {109, 25, 29, 0, 33, 5, 2, 0, 2, 7, 18, 53, 0},
};

/* Shared by route headers, which use the number and name, and route links, which use the class. */
struct rte_layout {
    int type;
    int number;
    int name, name_len;     /* name_len 0: the name is a string */
    int lnk_class, lnk_class_size;
};

static const struct rte_layout rinfo[] = {
    {200, 1, 0, 0, 0, 0},
    {201, 1, 2, 20, 0, 0},
    {202, 0, 1, 0, 0, 0},
    {210, 0, 21, 0, 1, 2},
};

/* Shared by track points and track headers. A row with a name offset is a header and needs no
   position. */
struct trk_layout {
    int type;
    int lat, lon;
    int time, time_size;
    int alt;
    int new_seg, new_seg_size;
    int name, name_len;
};

static const struct trk_layout tinfo[] = {
    {300, 1, 5, 9, 4, 0, 13, 1, 0, 0},
    {301, 1, 5, 9, 4, 13, 21, 1, 0, 0},
    {310, 0, 0, 0, 0, 0, 0, 0, 3, 51},
};

/* Works on true arrays only; a pointer would give a wrong count. */
#define N_ROWS(t) (sizeof(t) / sizeof((t)[0]))

/* The altitude no-value marker. */
static const float no_val = 1.0e25f;

/* State kept from packet to packet. */
static int record_count;
/* Count given by the records packet, or -1 when that packet is too short to hold one. */
static int announced_count;
/* 1 while the line of a route waypoint is still without its newline, so that a following link can
   be added to it. */
static int rte_newline;

/* NULL means the type is not in the table, and print_waypoint then warns instead of guessing
   offsets. */
static const struct wpt_layout *find_wpt(int type)
{
    for (size_t i = 0; i < N_ROWS(winfo); i++)
        if (winfo[i].type == type)
            return &winfo[i];
    return NULL;
}

static const struct rte_layout *find_rte(int type)
{
    for (size_t i = 0; i < N_ROWS(rinfo); i++)
        if (rinfo[i].type == type)
            return &rinfo[i];
    return NULL;
}

static const struct trk_layout *find_trk(int type)
{
    for (size_t i = 0; i < N_ROWS(tinfo); i++)
        if (tinfo[i].type == type)
            return &tinfo[i];
    return NULL;
}

/* True when size bytes at offset lie within the packet. */
static int fits(int length, int offset, int size)
{
    /* An offset of 0 fails here, so callers need no separate test for a field the layout lacks. An
       altitude at 33 needs a length of at least 37. */
    return offset > 0 && offset + size <= length;
}

/* Little-endian number of size bytes; -1 when absent. */
static long get_int(const unsigned char *packet, int length, int offset, int size)
{
    uint32_t v = 0;

    /* In one- and two-byte fields -1 cannot be mistaken for data, since 0xFF reads as 255. A
       four-byte field of all ones does read as absent, which print_track relies on for points
       without a time. */
    if (offset == 0 || offset + size > length)
        return -1;
    /* Starts from the highest byte: 0x2C 0x01 becomes 0x01, then 0x012C, which is 300. */
    for (int i = size - 1; i >= 0; i--)
        v = v << 8 | packet[offset + i];
    return (long)(int32_t)v;
}

/* Text of at most size characters up to a NUL; NULL when absent. */
static char *get_string(const unsigned char *packet, int length, int offset, int size)
{
    size_t max;

    if (offset == 0 || offset >= length)
        return NULL;
    max = (size_t)(length - offset);
    /* The field size or the rest of the packet limits the copy, whichever is smaller: a
       40-character comment at 19 in a 30-byte packet yields at most 11. The caller frees the
       result. */
    if ((size_t)size < max)
        max = (size_t)size;
    return strndup((const char *)packet + offset, max);
}

/* Fills strings[0..count-1] with the NUL-terminated texts that follow each
 * other from offset; a text that is not there is empty. */
static void get_strings(const unsigned char *packet, int length, int offset, char **strings, int count)
{
    for (int i = 0; i < count; i++) {
        /* Zeroed and one byte longer than the 50 characters kept, so a text is terminated however
           it was cut and a missing one is empty. */
        strings[i] = calloc(1, 51);
        if (offset != 0 && offset < length) {
            size_t full = strnlen((const char *)packet + offset, (size_t)(length - offset));
            if (strings[i])
                memcpy(strings[i], packet + offset, full < 50 ? full : 50);
            /* Moves by the full length, not the part kept, or the next text would start inside
               this one. A text of 60 characters keeps 50 and moves the offset by 61. */
            offset += (int)full + 1;
        }
    }
}

static void free_strings(char **strings, int count)
{
    for (int i = 0; i < count; i++)
        free(strings[i]);
}

double gps_semicircle2double(const unsigned char *bytes)
{
    int32_t v = (int32_t)((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
                          (uint32_t)bytes[3] << 24);
    /* The full signed 32-bit range spans -180 to just under 180 degrees, so 0x40000000 gives 90
       and negative values are south or west. */
    return v * (180.0 / 2147483648.0);
}

float gps_get_float(const unsigned char *bytes)
{
    uint32_t v = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
                 (uint32_t)bytes[3] << 24;
    float f;

    /* Copies the bit pattern, where a cast would convert the number. The bytes 00 00 80 3F give
       0x3F800000, which is 1.0. */
    memcpy(&f, &v, sizeof f);
    return f;
}

/* The inverse of gps_get_float, low byte first; it returns the number of bytes written. */
int gps_put_float(unsigned char *bytes, float value)
{
    uint32_t v;

    memcpy(&v, &value, sizeof v);
    for (int i = 0; i < 4; i++)
        bytes[i] = (unsigned char)(v >> (8 * i));
    return 4;
}

/* Leaves the line without a newline. gps_print adds it for plain waypoints, and keeps it back for
   route waypoints so that a link can follow. */
void print_waypoint(const unsigned char *packet, int length, int type)
{
    const struct wpt_layout *w = find_wpt(type);
    long v;

    if (w == NULL) {
        warnx("unknown waypoint packet type: %d", type);
        return;
    }
    /* Only the position is required. Every later field is left out when the layout lacks it or the
       packet ends before it. */
    if (!fits(length, w->lat, 4) || !fits(length, w->lon, 4)) {
        warnx("short waypoint packet: %d bytes", length);
        return;
    }

    printf("%10f %11f", gps_semicircle2double(packet + w->lat), gps_semicircle2double(packet + w->lon));

    if (fits(length, w->alt, 4)) {
        float alt = gps_get_float(packet + w->alt);
        /* Compares with half the no-value marker rather than the marker itself, so a slightly
           different encoding of it is still left out. */
        if (alt < 5.0e24f)
            printf(" A:%11f", alt);
    }

    v = get_int(packet, length, w->smbl, w->smbl_size);
    if (v != -1)
        printf(" S:%ld", v);

    v = get_int(packet, length, w->dspl, 1);
    if (v != -1)
        printf(" D:%ld", v);

    if (w->ident != 0) {
        char *ident = get_string(packet, length, w->ident, 6);
        char *cmnt = get_string(packet, length, w->cmnt, w->cmnt_len);

        if (ident)
            printf(" I:%s", ident);
        if (cmnt)
            printf(" C:%s", cmnt);
        free(ident);
        free(cmnt);
    } else {
        char *strings[2];

        /* The first text is the identifier and the second the comment. Empty ones are skipped
           here, while the fixed fields above print their label even when empty. */
        get_strings(packet, length, w->cmnt, strings, 2);
        if (strings[0] && strings[0][0])
            printf(" I:%s", strings[0]);
        if (strings[1] && strings[1][0])
            printf(" C:%s", strings[1]);
        free_strings(strings, 2);
    }

    v = get_int(packet, length, w->wpt_class, 1);
    if (v != -1 && v != 0) {
        printf(" W:%02lx", v);
        /* Stops at the end of the packet; a complete 18-byte subclass adds 36 digits to the class. */
        for (int i = 0; i < w->subclass_len && w->subclass + i < length; i++)
            printf("%02x", packet[w->subclass + i]);
    }
}

void print_track(const unsigned char *packet, int length, int type)
{
    const struct trk_layout *t = find_trk(type);
    /* The format needs 20 characters with its closing blank, plus the NUL. The blank belongs to
       the time text so that a point without a time starts directly with its position. */
    char timebuf[24] = "";
    char *name;
    float lat, lon, alt;
    long v;

    if (t == NULL) {
        warnx("unknown track packet type: %d", type);
        return;
    }

    /* Only a header layout has a name offset, so for points this gives NULL and the code goes on
       to the position. */
    name = get_string(packet, length, t->name, t->name_len);
    if (name) {
        printf("Track: %s\n", name);
        free(name);
        return;
    }

    if (!fits(length, t->lat, 4) || !fits(length, t->lon, 4)) {
        warnx("short track packet: %d bytes", length);
        return;
    }

    lat = (float)gps_semicircle2double(packet + t->lat);
    lon = (float)gps_semicircle2double(packet + t->lon);

    v = get_int(packet, length, t->time, t->time_size);
    if (v != -1) {
        time_t when = (time_t)(v + GPS_EPOCH_OFFSET);
        struct tm tm;

        /* On failure the buffer contents are not defined, so it is emptied and the point printed
           without a time. */
        if (gmtime_r(&when, &tm) == NULL || strftime(timebuf, sizeof timebuf, "%Y-%m-%d %T ", &tm) == 0)
            timebuf[0] = '\0';
    }

    /* A missing altitude becomes the marker, so one comparison below covers both cases. */
    alt = fits(length, t->alt, 4) ? gps_get_float(packet + t->alt) : no_val;

    printf("%s%10f %11f", timebuf, lat, lon);
    if (alt != no_val)
        printf(" %f", alt);
    v = get_int(packet, length, t->new_seg, t->new_seg_size);
    if (v != -1 && v != 0)
        printf(" start");
    printf("\n");
}

static void end_route_line(void)
{
    if (rte_newline) {
        printf("\n");
        rte_newline = 0;
    }
}

static void print_route_header(gps_state *gps, const unsigned char *packet, int length)
{
    int type = gps_get_rte_hdr_type(gps);
    const struct rte_layout *r = find_rte(type);
    long number;
    char *name;

    /* Done before the type is checked, so that even an unknown header closes the previous
       waypoint's line. */
    end_route_line();
    if (r == NULL) {
        warnx("unknown route packet type: %d", type);
        return;
    }

    number = get_int(packet, length, r->number, 1);
    if (number == -1)
        number = 0;

    if (r->name_len != 0) {
        name = get_string(packet, length, r->name, r->name_len);
    } else {
        /* The single pointer serves as an array of one. Both branches leave a heap string or NULL,
           which free accepts. */
        get_strings(packet, length, r->name, &name, 1);
    }
    printf("**%ld %s\n", number, name ? name : "");
    free(name);
}

static void print_route_link(gps_state *gps, const unsigned char *packet, int length)
{
    int type = gps_get_rte_lnk_type(gps);
    const struct rte_layout *r = find_rte(type);
    long v = -1;

    if (r == NULL)
        warnx("unknown route link type: %d", type);
    else
        v = get_int(packet, length, r->lnk_class, r->lnk_class_size);

    /* Each path ends an open waypoint line, with or without a class, so the flag can be cleared
       and the next waypoint adds no blank line. */
    if (v != -1)
        printf(" L:%ld\n", v);
    else if (rte_newline)
        printf("\n");
    rte_newline = 0;
}

static void print_records(int command, const unsigned char *packet, int length)
{
    static const char route_waypoint_legend[] =
        "# **n [route name]\n"
        "# lat long [A:alt] [S:sym] [D:display] [I:id] [C:cmnt] [W:wpt info] [L:link]\n";

    rte_newline = 0;
    /* gps_print has already counted this packet, so resetting here keeps it out of the total
       compared with the announced count. */
    record_count = 0;
    announced_count = length < 3 ? -1 : (int)(packet[1] | packet[2] << 8);

    switch (command) {
    case GPS_CMD_WAYPOINTS:
        printf("[waypoints, %d records]\n%s", announced_count, route_waypoint_legend);
        break;
    case GPS_CMD_TRACKS:
        printf("[tracks, %d records]\n"
               "# [Track: track name]\n"
               "# [yyyy-mm-dd hh:mm:ss] lat long [alt] [start]\n",
               announced_count);
        break;
    case GPS_CMD_ROUTES:
        printf("[routes, %d records]\n%s", announced_count, route_waypoint_legend);
        break;
    default:
        printf("[unknown, %d records]\n", announced_count);
        break;
    }
}

static void print_date_time(const unsigned char *packet, int length)
{
    /* The id, month and day, the 16-bit year and hour, then minute and second make 1 + 2 + 4 + 2 =
       9 bytes. */
    if (length < 9) {
        warnx("short date and time packet: %d bytes", length);
        return;
    }
    /* The month comes before the day and the year after both, low byte first: 0xE8 0x07 is 2024. */
    printf("[UTC %4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d]\n", packet[3] | packet[4] << 8, packet[1], packet[2],
           packet[5] | packet[6] << 8, packet[7], packet[8]);
}

int gps_print(gps_state *gps, int command, const unsigned char *packet, int length)
{
    if (length < 1)
        return 0;

    /* Handled before the count goes up, so the completion packet is not taken for a record. */
    if (packet[0] == GPS_PID_XFER_CMPLT) {
        end_route_line();
        printf("[end transfer, %d/%d records]\n", record_count, announced_count);
        return 0;
    }

    record_count++;

    switch (packet[0]) {
    case GPS_PID_DATE_TIME:
        print_date_time(packet, length);
        break;
    case GPS_PID_RECORDS:
        print_records(command, packet, length);
        break;
    case GPS_PID_RTE_HDR:
        print_route_header(gps, packet, length);
        break;
    case GPS_PID_RTE_WPT:
        /* The previous waypoint had no link packet to end its line, so it is ended here. */
        if (rte_newline)
            printf("\n");
        print_waypoint(packet, length, gps_get_rte_wpt_type(gps));
        rte_newline = 1;
        break;
    case GPS_PID_RTE_LINK:
        print_route_link(gps, packet, length);
        break;
    case GPS_PID_TRK_DATA:
        print_track(packet, length, gps_get_trk_type(gps));
        break;
    case GPS_PID_WPT_DATA:
        print_waypoint(packet, length, gps_get_wpt_type(gps));
        printf("\n");
        break;
    case GPS_PID_SCREEN:
        print_screen(packet, length);
        break;
    case GPS_PID_TRK_HDR:
        /* Headers go through the point printer with their own type, whose layout selects the name
           line. */
        print_track(packet, length, gps_get_trk_hdr_type(gps));
        break;
    default:
        printf("[unknown protocol %d]\n", packet[0]);
        break;
    }
    return 0;
}
