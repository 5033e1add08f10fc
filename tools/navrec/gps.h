/*
 * navrec: reads a Garmin GPS receiver over a serial line.
 *
 * The layers share this header: the serial port and packet link
 * (gpslink.c), the receiver exchanges (gpscmd.c), the record printer
 * (gpsprint.c) and the screen snapshot (gpsscreen.c).
 *
 * A packet in memory is a byte array whose byte 0 is the packet id and
 * whose following bytes are the payload; its length counts the id.
 */
#ifndef NAVREC_GPS_H
#define NAVREC_GPS_H

#include <stddef.h>

#define NAVREC_VERSION "2.5"

/* Frame bytes. */
#define GPS_DLE 0x10
#define GPS_ETX 0x03

/* Packet ids. */
#define GPS_PID_ACK 6
#define GPS_PID_COMMAND 10
#define GPS_PID_XFER_CMPLT 12
#define GPS_PID_DATE_TIME 14
#define GPS_PID_NAK 21
#define GPS_PID_RECORDS 27
#define GPS_PID_RTE_HDR 29
#define GPS_PID_RTE_WPT 30
#define GPS_PID_TRK_DATA 34
#define GPS_PID_WPT_DATA 35
#define GPS_PID_SCREEN 69
#define GPS_PID_RTE_LINK 98
#define GPS_PID_TRK_HDR 99
#define GPS_PID_PROTOCOL_ARRAY 253
#define GPS_PID_PRODUCT_RQST 254
#define GPS_PID_PRODUCT_DATA 255

/* Transfer commands. */
#define GPS_CMD_ROUTES 4
#define GPS_CMD_DATE_TIME 5
#define GPS_CMD_TRACKS 6
#define GPS_CMD_WAYPOINTS 7
#define GPS_CMD_SCREEN 32

/* Size of every packet buffer the exchanges use. */
#define GPS_PACKET_MAX 256

typedef struct gps_state gps_state;

/* Serial port and packet link. */
gps_state *gps_open(const char *path, int level);
void gps_close(gps_state *gps);
int gps_debug(gps_state *gps);
int gps_read(gps_state *gps, unsigned char *byte, int timeout);
int gps_write(gps_state *gps, const unsigned char *bytes, int count);
unsigned char *gps_frame(const unsigned char *packet, int *length);
int gps_send(gps_state *gps, const unsigned char *packet, int length);
int gps_send_ack(gps_state *gps, int id);
int gps_send_nak(gps_state *gps, int id);
int gps_recv(gps_state *gps, int timeout, unsigned char *buffer, int *length);
int gps_wait(gps_state *gps, int id, int timeout);
int gps_send_wait(gps_state *gps, const unsigned char *packet, int length, int timeout);
void gps_printf(gps_state *gps, int level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void gps_display(int tag, const unsigned char *bytes, int count);

/* Record type numbers, set from the receiver's capability list. */
void gps_set_wpt_type(gps_state *gps, int type);
int gps_get_wpt_type(gps_state *gps);
void gps_set_rte_hdr_type(gps_state *gps, int type);
int gps_get_rte_hdr_type(gps_state *gps);
void gps_set_rte_wpt_type(gps_state *gps, int type);
int gps_get_rte_wpt_type(gps_state *gps);
void gps_set_rte_lnk_type(gps_state *gps, int type);
int gps_get_rte_lnk_type(gps_state *gps);
void gps_set_trk_hdr_type(gps_state *gps, int type);
int gps_get_trk_hdr_type(gps_state *gps);
void gps_set_trk_type(gps_state *gps, int type);
int gps_get_trk_type(gps_state *gps);

/* Receiver exchanges. */
int gps_product(gps_state *gps, int *product_id, int *software_version, char **description);
int gps_protocol_cap(gps_state *gps);
int gps_cmd(gps_state *gps, int command);
int gps_version(gps_state *gps, int print);

/* Record printing and the screen snapshot. */
int gps_print(gps_state *gps, int command, const unsigned char *packet, int length);
void print_waypoint(const unsigned char *packet, int length, int type);
void print_track(const unsigned char *packet, int length, int type);
void print_screen(const unsigned char *packet, int length);
double gps_semicircle2double(const unsigned char *bytes);
float gps_get_float(const unsigned char *bytes);
int gps_put_float(unsigned char *bytes, float value);

#endif
