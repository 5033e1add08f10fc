"""navrec -s: the receiver's screen as a raw portable pixmap, and the
altimeter digits read from it."""
import pytest

from simreceiver import CMD_SCREEN, PID_PRODUCT_RQST, PID_SCREEN, capability_packet, xfer_complete
from toolrun import session

ROW = 160
WINDOWS = [(8, 20), (22, 34), (40, 52), (54, 66)]
DIGIT_SUMS = [1080, 585, 619, 615, 966, 623, 863, 675, 1223, 1103]
WHITE, BLACK, PINK, DARK = 0, 1, 2, 3


def palette():
    """Palette entries 0 to 254 as (red, green, blue); 255 is never sent."""
    entries = [(255, 255, 255), (0, 0, 0), (255, 10, 20), (12, 34, 56)]
    entries += [((i * 7) % 256, (255 - i) % 256, (i * 13) % 256) for i in range(4, 255)]
    return entries


def window_bytes(total):
    """Six bytes (per row an 8-pixel byte and a 5-pixel byte in its top bits)
    that add up to total."""
    k = max(0, -(-(total - 765) // 8))
    tops = [max(0, min(31, k - 31 * i)) for i in range(3)]
    rest = total - 8 * sum(tops)
    assert 0 <= rest <= 765
    lows = [max(0, min(255, rest - 255 * i)) for i in range(3)]
    assert sum(lows) + 8 * sum(tops) == total
    return [(lows[r], tops[r] << 3) for r in range(3)]


def screen_pixels(width_rows, sums, extra=None):
    """Rows of palette indices: white, with the digit patterns for the
    window sums in rows 44 to 46, and a few chosen pixels."""
    rows = [[WHITE] * ROW for _ in range(width_rows)]
    for (first, last), total in zip(WINDOWS, sums):
        for r, (low, top) in enumerate(window_bytes(total)):
            if 44 + r >= width_rows:
                continue
            for j in range(last - first + 1):
                bit = (low >> (7 - j)) & 1 if j < 8 else (top >> (7 - (j - 8))) & 1
                # A set bit is any colour whose red is not 255; a clear bit is
                # any colour with red 255.
                rows[44 + r][first + j] = (DARK if r == 1 else BLACK) if bit else (PINK if r == 2 else WHITE)
    for (r, c), index in (extra or {}).items():
        rows[r][c] = index
    return rows


def screen_packets(width, height, rows):
    head = bytearray(21)
    head[16], head[20] = width, height
    packets = [bytes([PID_SCREEN]) + bytes(head)]
    for red, green, blue in palette():
        packets.append(bytes([PID_SCREEN]) + bytes(8) + bytes([blue, green, red]))
    packets.append(bytes([PID_SCREEN]) + b"ignored")
    for row in rows:
        packets.append(bytes([PID_SCREEN]) + b"\xAA" * 8 + bytes(row))
    return packets


def expected_image(width, height, rows):
    colours = palette() + [(0, 0, 0)]
    pixels = b"".join(bytes(colours[i]) for row in rows for i in row)
    return b"P6\n%d %d\n255\n" % (width, height) + pixels


def snapshot(navrec, packets, *args):
    return session(navrec, "-s", *args, capabilities=capability_packet("A100", "D108"),
                   transfers={CMD_SCREEN: packets + [xfer_complete(CMD_SCREEN)]})


@pytest.mark.parametrize("digits, sums, text", [
    ("2992", [DIGIT_SUMS[2], DIGIT_SUMS[9], DIGIT_SUMS[9], DIGIT_SUMS[2]], "29.92"),
    ("0187", [DIGIT_SUMS[0], DIGIT_SUMS[1], DIGIT_SUMS[8], DIGIT_SUMS[7]], "01.87"),
    ("3456", [DIGIT_SUMS[3], DIGIT_SUMS[4], DIGIT_SUMS[5], DIGIT_SUMS[6]], "34.56"),
    # A sum that is no digit's reads as 10; a blank window (sum 0) too.
    ("3?0?", [DIGIT_SUMS[3], 1234, DIGIT_SUMS[0], 0], "310.010"),
])
def test_image_and_altimeter_digits(navrec, digits, sums, text):
    rows = screen_pixels(50, sums, extra={(0, 0): 255, (0, 1): 3, (49, 159): 254})
    p, r = snapshot(navrec, screen_packets(160, 50, rows))
    assert p.returncode == 0, p.stderr
    # Only the image on standard output, then the end of the transfer.
    n = 257 + len(rows)
    assert p.stdout == expected_image(160, 50, rows) + b"[end transfer, %d/0 records]\n" % n
    assert p.stderr.decode() == "[Altimeter Screen, top left field: %s inHg]\n" % text
    assert r.commands == [CMD_SCREEN]
    assert r.received[0] == bytes([PID_PRODUCT_RQST])


def test_short_screen_has_no_altimeter_line(navrec):
    rows = screen_pixels(47, [DIGIT_SUMS[1]] * 4)
    p, r = snapshot(navrec, screen_packets(160, 47, rows))
    assert p.returncode == 0
    assert p.stdout.startswith(b"P6\n160 47\n255\n")
    assert p.stdout == expected_image(160, 47, rows) + b"[end transfer, 304/0 records]\n"
    assert p.stderr == b""


def test_pixels_follow_rows_of_160_and_digits_are_reported_once(navrec):
    # Pixel packets of any length (here 245 and 3 pixels) run on through
    # rows of 160; a packet of 9 bytes or fewer holds no pixels.
    rows = screen_pixels(60, [DIGIT_SUMS[7]] * 4)
    flat = [i for row in rows for i in row]
    packets = screen_packets(200, 60, [])
    pos = 0
    while pos < len(flat):
        n = 245 if (len(packets) % 2) else 3
        packets.append(bytes([PID_SCREEN]) + bytes(8) + bytes(flat[pos:pos + n]))
        packets.append(bytes([PID_SCREEN]) + bytes(5))
        pos += n
    p, r = snapshot(navrec, packets)
    assert p.returncode == 0
    assert p.stdout.startswith(expected_image(200, 60, rows))
    assert p.stderr.decode() == "[Altimeter Screen, top left field: 77.77 inHg]\n"


def test_short_header_and_palette_packets(navrec):
    # Missing header and colour bytes read as 0.
    packets = [bytes([PID_SCREEN]) + bytes(16) + bytes([7])]  # width only
    packets += [bytes([PID_SCREEN]) + bytes(8) + bytes([1, 2])] * 255  # no red
    packets += [bytes([PID_SCREEN])]
    packets += [bytes([PID_SCREEN]) + bytes(8) + bytes([0, 5, 255])]
    p, r = snapshot(navrec, packets)
    assert p.returncode == 0
    assert p.stdout == b"P6\n7 0\n255\n" + bytes([0, 2, 1]) * 2 + bytes(3) + b"[end transfer, 258/0 records]\n"
