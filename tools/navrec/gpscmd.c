/*
 * Receiver exchanges of navrec: product data, the protocol capability list
 * and the record data types derived from it, and transfer commands.
 */
#include "gps.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A try in gps_product or gps_cmd is one call of gps_send_wait, which itself writes the frame up
   to four times while the receiver answers NAK. A receiver that refuses every frame therefore sees
   5 * 4 = 20 of them before the exchange fails. */
#define GPS_TRIES 5
#define GPS_REPLY_TIMEOUT 5    /* seconds to wait for an answer */
#define GPS_TRANSFER_TIMEOUT 2 /* seconds of silence that end a transfer */

/* Reads a little-endian number, with the offset counting the packet id as byte 0. The bytes 0x2C
   0x01 give 0x2C | 0x01 << 8 = 300. */
static unsigned get_u16(const unsigned char *packet, int length, int offset)
{
    /* Bytes beyond the packet read as 0. */
    unsigned lo = offset < length ? packet[offset] : 0;
    unsigned hi = offset + 1 < length ? packet[offset + 1] : 0;
    return lo | hi << 8;
}

/* Returns 0 on success and -1 after the last try. The three results are written only on success,
   and the description is then a heap copy the caller must free, or NULL when the packet carries no
   text. */
int gps_product(gps_state *gps, int *product_id, int *software_version, char **description)
{
    static const unsigned char request[1] = {GPS_PID_PRODUCT_RQST};
    /* Zeroed so that the NAK sent after a failed receive carries a defined id, 0, when no byte has
       been stored yet. */
    unsigned char *buffer = calloc(1, GPS_PACKET_MAX);

    if (buffer == NULL) {
        gps_printf(gps, 0, "%s: no memory\n", "gps_product");
        return -1;
    }

    gps_printf(gps, 3, "%s: send\n", "gps_product");

    for (int i = 0; i < GPS_TRIES; i++) {
        /* gps_recv takes the buffer capacity in this variable and replaces it with the packet
           length, so it has to be set again for each try. */
        int len = GPS_PACKET_MAX;
        int r;

        /* Without an acknowledgment there is no answer to refuse, so the try ends here without a
           NAK. */
        if (gps_send_wait(gps, request, 1, GPS_REPLY_TIMEOUT) != 1)
            continue;

        r = gps_recv(gps, GPS_REPLY_TIMEOUT, buffer, &len);
        if (r == 1 && buffer[0] == GPS_PID_PRODUCT_DATA) {
            gps_send_ack(gps, GPS_PID_PRODUCT_DATA);
            *product_id = (int)get_u16(buffer, len, 1);
            *software_version = (int)get_u16(buffer, len, 3);
            /* The text starts after the id and two 16-bit numbers, 1 + 2 + 2 = 5. It is copied
               with a bound because the packet may end without a NUL. */
            if (len > 5)
                *description = strndup((const char *)buffer + 5, (size_t)(len - 5));
            else
                *description = NULL;
            gps_printf(gps, 3, "%s: rcvd\n", "gps_product");
            free(buffer);
            return 0;
        }
        gps_send_nak(gps, buffer[0]);
        gps_printf(gps, 3, "%s: retry\n", "gps_product");
    }

    gps_printf(gps, 1, "%s: fail\n", "gps_product");
    free(buffer);
    return -1;
}

/* Reads the capability list: triples of a tag letter and a 16-bit number.
 * Each data type (tag D) names the record layout of the application
 * protocol (tag A) before it, by its position after that protocol. */
static void gps_cap_parse(gps_state *gps, const unsigned char *packet, int length)
{
    /* Stays 0 until the first tag A, so data types listed before any protocol match no case and
       are ignored. */
    int protocol = 0;
    int index = 0;

    gps_printf(gps, 3, "%s:\n", "gps_cap_parse");

    if (packet[0] != GPS_PID_PROTOCOL_ARRAY) {
        gps_printf(gps, 2, "%s: unknown packet type %d\n", "gps_cap_parse", packet[0]);
        return;
    }

    /* Triples start after the id, and an incomplete one at the end is dropped: a length of 10
       gives i = 1, 4 and 7, a length of 9 only 1 and 4. */
    for (int i = 1; i + 3 <= length; i += 3) {
        int tag = packet[i];
        int number = (int)get_u16(packet, length, i + 1);

        gps_printf(gps, 3, "%s %c%03d", tag == 'A' ? "\n" : "", tag, number);

        /* A new protocol restarts the position count. For A201 D202 D108 D210, the positions 0, 1
           and 2 make 202 the route header type, 108 the route waypoint type and 210 the route link
           type. Tags other than A and D change neither variable. */
        if (tag == 'A') {
            protocol = number;
            index = 0;
        } else if (tag == 'D') {
            switch (protocol) {
            case 100:
                gps_set_wpt_type(gps, number);
                break;
            case 200:
                if (index == 0)
                    gps_set_rte_hdr_type(gps, number);
                else
                    gps_set_rte_wpt_type(gps, number);
                break;
            case 201:
                if (index == 0)
                    gps_set_rte_hdr_type(gps, number);
                else if (index == 1)
                    gps_set_rte_wpt_type(gps, number);
                else if (index == 2)
                    gps_set_rte_lnk_type(gps, number);
                break;
            case 300:
                /* This protocol has no track header, so its first data type describes the points.
                   Under 301 the first one describes the header and the points come second. */
                if (index == 0)
                    gps_set_trk_type(gps, number);
                break;
            case 301:
                if (index == 0)
                    gps_set_trk_hdr_type(gps, number);
                else
                    gps_set_trk_type(gps, number);
                break;
            default:
                break;
            }
            index++;
        }
    }

    gps_printf(gps, 3, "\n");
}

int gps_protocol_cap(gps_state *gps)
{
    unsigned char *buffer;

    /* Defaults come first, so that a receiver that sends no list still has its waypoints, routes
       and tracks decoded. gps_cap_parse then overwrites those the list names. Route link and track
       header types get no default here. */
    gps_set_wpt_type(gps, 100);
    gps_set_rte_hdr_type(gps, 200);
    gps_set_rte_wpt_type(gps, 100);
    gps_set_trk_type(gps, 300);

    buffer = calloc(1, GPS_PACKET_MAX);
    if (buffer == NULL) {
        gps_printf(gps, 0, "%s: no memory\n", "gps_protocol_cap");
        return -1;
    }

    /* The receiver sends the list by itself after its product data. */
    gps_printf(gps, 3, "%s: recv\n", "gps_protocol_cap");

    for (int i = 0; i < GPS_TRIES; i++) {
        int len = GPS_PACKET_MAX;
        int r = gps_recv(gps, GPS_REPLY_TIMEOUT, buffer, &len);

        /* Silence means no list is coming, so the loop ends at once with the defaults in force.
           Only a failed receive is answered with a NAK and waited for again. */
        if (r == 0)
            break;
        if (r < 0) {
            gps_send_nak(gps, buffer[0]);
            gps_printf(gps, 3, "%s: retry\n", "gps_protocol_cap");
            continue;
        }
        gps_cap_parse(gps, buffer, len);
        gps_send_ack(gps, buffer[0]);
        gps_printf(gps, 3, "%s: rcvd\n", "gps_protocol_cap");
        free(buffer);
        return 0;
    }

    free(buffer);
    return -1;
}

/* Returns 1 once the receiver has acknowledged the command, and -1 if it never does or memory runs
   out. Call gps_version first: gps_print picks the record layouts by the types set there. */
int gps_cmd(gps_state *gps, int command)
{
    unsigned char packet[3];
    unsigned char *buffer = calloc(1, GPS_PACKET_MAX);

    if (buffer == NULL) {
        gps_printf(gps, 0, "%s: no memory\n", "gps_cmd");
        return -1;
    }

    packet[0] = GPS_PID_COMMAND;
    /* The command number travels as 16 bits, low byte first, and the high byte is fixed at 0. */
    packet[1] = (unsigned char)command;
    packet[2] = 0;
    gps_printf(gps, 3, "%s: send command %d\n", "gps_cmd", command);

    for (int i = 0; i < GPS_TRIES; i++) {
        if (gps_send_wait(gps, packet, 3, GPS_REPLY_TIMEOUT) != 1) {
            gps_printf(gps, 3, "%s: retry\n", "gps_cmd");
            continue;
        }

        /* Take the answer until its last packet or a silence. */
        for (;;) {
            int len = GPS_PACKET_MAX;

            if (gps_recv(gps, GPS_TRANSFER_TIMEOUT, buffer, &len) != 1)
                break;
            /* Acknowledged before printing, so that the receiver does not wait on standard output
               before its next packet. */
            gps_send_ack(gps, buffer[0]);
            gps_print(gps, command, buffer, len);
            /* A date and time answer is a single packet with no completion packet after it, so it
               ends the loop itself. */
            if (buffer[0] == GPS_PID_XFER_CMPLT || buffer[0] == GPS_PID_DATE_TIME)
                break;
        }
        /* An acknowledged command is not sent again even if its answer broke off, since the
           records already printed would then appear twice. */
        free(buffer);
        return 1;
    }

    gps_printf(gps, 1, "%s: failed", "gps_cmd");
    free(buffer);
    return -1;
}

/* The product request has to come first, because it is what makes the receiver send its capability
   list. Without that list the default types serve, so the result of gps_protocol_cap does not
   affect the return value. */
int gps_version(gps_state *gps, int print)
{
    int product_id = 0;
    int software_version = 0;
    char *description = NULL;

    if (gps_product(gps, &product_id, &software_version, &description) != 0) {
        gps_printf(gps, 1, "%s: failed\n", "gps_version");
        return -1;
    }

    if (print)
        printf("[product %d, version %d: %s]\n", product_id, software_version,
               description ? description : "unknown");
    free(description);

    gps_protocol_cap(gps);
    return 1;
}
