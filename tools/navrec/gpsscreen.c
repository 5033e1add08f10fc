/*
 * Screen snapshot of navrec: the screen packets of a snapshot become a raw
 * portable pixmap (P6) on standard output.  While the pixels pass, the four
 * digits in the top left field of the altimeter screen are read from their
 * pixel patterns and reported once on standard error.
 *
 * Screen packets, in order of arrival: the 1st gives the width (byte 17)
 * and height (byte 21); the 2nd to 256th give palette entries 0 to 254
 * (blue, green, red in bytes 9 to 11); the 257th is ignored; the rest hold
 * pixels, one palette index per byte from byte 9 on.
 */
#include "gps.h"

#include <stdio.h>

#define SCREEN_ROW_PIXELS 160
#define DIGIT_FIRST_ROW 44
#define DIGIT_LAST_ROW 46
#define DIGIT_DONE_ROW 48

struct rgb {
    unsigned char red, green, blue;
};

static const struct {
    int first, last;
} digit_window[4] = {{8, 20}, {22, 34}, {40, 52}, {54, 66}};

/* The sum of the pattern of each digit in its window. */
static const int digit_sum[10] = {1080, 585, 619, 615, 966, 623, 863, 675, 1223, 1103};

static int screen_packets;
static struct rgb palette[256];
static int column, row;
static unsigned char bits;
static int bit_count;
static int window_sum[4];
static int digits_reported;

static unsigned char byte_at(const unsigned char *packet, int length, int offset)
{
    return offset < length ? packet[offset] : 0;
}

static void read_digit_pixel(int index)
{
    if (row < DIGIT_FIRST_ROW || row > DIGIT_LAST_ROW)
        return;
    for (int w = 0; w < 4; w++) {
        if (column < digit_window[w].first || column > digit_window[w].last)
            continue;
        if (palette[index].red != 255)
            bits |= (unsigned char)(1u << (7 - bit_count));
        bit_count++;
        if (bit_count == 8 || column == digit_window[w].last) {
            window_sum[w] += bits;
            bits = 0;
            bit_count = 0;
        }
    }
}

static int decode_digit(int sum)
{
    if (sum == digit_sum[0])
        return 0;
    for (int d = 1; d <= 9; d++)
        if (sum == digit_sum[d])
            return d;
    return 10;
}

static void report_digits(void)
{
    fprintf(stderr, "[Altimeter Screen, top left field: %d%d.%d%d inHg]\n", decode_digit(window_sum[0]),
            decode_digit(window_sum[1]), decode_digit(window_sum[2]), decode_digit(window_sum[3]));
    digits_reported = 1;
}

void print_screen(const unsigned char *packet, int length)
{
    if (screen_packets == 0) {
        printf("P6\n%d %d\n255\n", byte_at(packet, length, 17), byte_at(packet, length, 21));
    } else if (screen_packets <= 255) {
        struct rgb *entry = &palette[screen_packets - 1];

        entry->blue = byte_at(packet, length, 9);
        entry->green = byte_at(packet, length, 10);
        entry->red = byte_at(packet, length, 11);
    } else if (screen_packets >= 257) {
        for (int i = 9; i < length; i++) {
            const struct rgb *c = &palette[packet[i]];

            putchar(c->red);
            putchar(c->green);
            putchar(c->blue);
            read_digit_pixel(packet[i]);
            if (++column == SCREEN_ROW_PIXELS) {
                column = 0;
                row++;
            }
        }
        if (row >= DIGIT_DONE_ROW && !digits_reported)
            report_digits();
    }
    screen_packets++;
}
