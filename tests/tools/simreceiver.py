"""A simulated Garmin receiver on a pseudo-terminal.

The receiver speaks the serial link protocol from the device side: frames
of DLE, id, size, payload, checksum, DLE, ETX with every 0x10 after the id
doubled; each packet acknowledged with an ACK (6) or refused with a NAK (21)
whose payload is the packet id as a 16-bit little-endian number.

It answers the product request (254) with its product data (255), sends its
protocol capability list (253) once the product data is acknowledged, and
answers transfer commands (10) with the packets given for each command,
waiting for the host's acknowledgement of each.  Scripts make it misbehave
on demand: refuse or ignore requests, send garbage, bad frames or nothing.

Everything the host sent is kept in ``received`` (packets) and every
protocol violation by the host in ``errors``.
"""

import os
import select
import struct
import termios
import threading
import time
import tty

DLE = 0x10
ETX = 0x03
ACK = 6
NAK = 21

PID_COMMAND = 10
PID_XFER_CMPLT = 12
PID_DATE_TIME = 14
PID_RECORDS = 27
PID_RTE_HDR = 29
PID_RTE_WPT = 30
PID_TRK_DATA = 34
PID_WPT_DATA = 35
PID_SCREEN = 69
PID_RTE_LINK = 98
PID_TRK_HDR = 99
PID_PROTOCOL_ARRAY = 253
PID_PRODUCT_RQST = 254
PID_PRODUCT_DATA = 255

CMD_ROUTES = 4
CMD_DATE_TIME = 5
CMD_TRACKS = 6
CMD_WAYPOINTS = 7
CMD_SCREEN = 32


def checksum(data):
    return (-sum(data)) & 0xFF


def frame(packet):
    """The wire form of a packet (id followed by its payload)."""
    pid, payload = packet[0], bytes(packet[1:])
    if len(payload) > 255:
        raise ValueError("payload too long")
    body = bytes([len(payload)]) + payload
    body += bytes([checksum(bytes([pid]) + body)])
    out = bytearray([DLE, pid])
    for b in body:
        out.append(b)
        if b == DLE:
            out.append(DLE)
    out += bytes([DLE, ETX])
    return bytes(out)


def ack(pid):
    return bytes([ACK, pid & 0xFF, 0])


def nak(pid):
    return bytes([NAK, pid & 0xFF, 0])


class Raw(bytes):
    """Bytes written to the line as they stand, no framing, no waiting."""


class Unacked(bytes):
    """A packet sent without waiting for its acknowledgement."""


class Pause(float):
    """Silence on the line for the given number of seconds."""


class Hangup:
    """The receiver's end of the line closes."""


class FrameReader:
    """Splits the byte stream from the host into packets."""

    def __init__(self):
        self.state = "sync"
        self.data = bytearray()
        self.packets = []
        self.errors = []

    def feed(self, chunk):
        for b in chunk:
            if self.state == "sync":
                if b == DLE:
                    self.state = "first"
                    self.data = bytearray()
                else:
                    self.errors.append("byte %#x outside a frame" % b)
            elif self.state == "first":
                # The id follows the starting DLE undoubled.
                self.data.append(b)
                self.state = "body"
            elif self.state == "body":
                if b == DLE:
                    self.state = "dle"
                else:
                    self.data.append(b)
            elif self.state == "dle":
                if b == ETX:
                    self._end()
                    self.state = "sync"
                elif b == DLE:
                    self.data.append(b)
                    self.state = "body"
                else:
                    self.errors.append("undoubled DLE before %#x" % b)
                    self.data.append(b)
                    self.state = "body"

    def _end(self):
        d = bytes(self.data)
        if len(d) < 3:
            self.errors.append("short frame %r" % d)
            return
        pid, size, payload, cks = d[0], d[1], d[2:-1], d[-1]
        if size != len(payload):
            self.errors.append("size %d for %d payload bytes" % (size, len(payload)))
        if (sum(d) & 0xFF) != 0:
            self.errors.append("bad checksum in %r" % d)
            return
        self.packets.append(bytes([pid]) + payload)


class Receiver:
    """The simulated device.

    product: the product data packet (bytes, id 255 first).
    capabilities: the capability list packet, or None to send none.
    transfers: {command number: [items]}, items being packets (bytes, sent
        framed and acknowledged), Unacked, Raw and Pause.
    product_script: what to do with successive product requests; each entry
        'ack' (acknowledge and answer), 'nak' (refuse), 'silent' (ignore), or
        a list of items to send in place of the acknowledgement and answer.
        After the script, 'ack'.
    command_script: the same for successive commands ('ack' acknowledges
        and sends the command's transfer).
    capability_items: items sent in place of the capability list (after the
        product data is acknowledged), when given.
    burst: send the packets of transfers and scripts without waiting for
        each one's acknowledgement, so that a whole answer is in the line at
        once (the acknowledgements are still read and kept).

    What the device sends before it next waits (for the host, or in a
    Pause) leaves in one write: a busy machine cannot hold the parts of one
    answer apart, which a host that waits only briefly would take for a
    silence.  The capability list leaves with the product data, for the
    same reason: the peer host waits less than a fifth of a second for it.
    """

    ACK_TIMEOUT = 3.0

    def __init__(self, product=None, capabilities=None, transfers=None,
                 product_script=(), command_script=(), capability_items=None, burst=False):
        self.product = product if product is not None else product_packet(148, 320, b"Test Receiver Software Version 3.20")
        self.capabilities = capabilities
        self.capability_items = capability_items
        self.transfers = transfers or {}
        self.product_script = list(product_script)
        self.command_script = list(command_script)
        self.burst = burst
        self.received = []
        self.raw = bytearray()  # every byte the host sent
        self.raw_out = bytearray()  # every byte written to the host
        self.sent = []
        self.errors = []
        self.acks = []
        self.commands = []
        self.request_times = []
        self.line_settings = None  # the line's settings at the first request
        self._reader = FrameReader()
        self._out = bytearray()  # written at the device's next wait
        self._stop = threading.Event()
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self._thread = threading.Thread(target=self._run, daemon=True)

    # Life cycle

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(10)
        if self.master is not None:
            self._drain()
            os.close(self.master)
        os.close(self.slave)
        self.errors.extend(self._reader.errors)

    # Written into the host's end of the line when the device stops; no
    # host sends it.
    END_MARK = b"\xff\x00end of the simulated line\x00\xff"

    def _drain(self):
        """Takes in what the host wrote that was not read yet (its last
        acknowledgement, when it exits right after it).

        The line hands bytes to this end some time after they were written
        (a kernel worker does it, and it may wait for a core on a busy
        machine), so what is there at once is not all there is. The device
        writes a mark into the host's end and reads up to it: bytes are
        handed over in the order they were written, and the host wrote
        before it ended."""
        os.write(self.slave, self.END_MARK)
        pending = bytearray()
        deadline = time.monotonic() + 30
        while self.END_MARK not in pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                self.errors.append("the end of the line did not come through")
                break
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                break
            if not chunk:
                break
            pending += chunk
        end = pending.find(self.END_MARK)
        rest = bytes(pending if end < 0 else pending[:end])
        self.raw += rest
        self._reader.feed(rest)
        for pkt in self._reader.packets:
            self.received.append(pkt)
            if pkt[0] in (ACK, NAK):
                self._note_ack(pkt)
        self._reader.packets.clear()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # Line

    def _write(self, data):
        self.raw_out += data
        self._out += data

    def _flush(self):
        view = memoryview(bytes(self._out))
        self._out.clear()
        while view:
            n = os.write(self.master, view)
            view = view[n:]

    def send(self, packet):
        self.sent.append(bytes(packet))
        self._write(frame(packet))

    def _next_packet(self, timeout):
        """The next packet from the host, or None after timeout seconds."""
        if self._out and self.master is not None:
            self._flush()
        deadline = None if timeout is None else time.monotonic() + timeout
        while not self._reader.packets:
            if self._stop.is_set() or self.master is None:
                return None
            wait = 0.05
            if deadline is not None:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                wait = min(wait, left)
            r, _, _ = select.select([self.master], [], [], wait)
            if r:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    return None
                self.raw += chunk
                self._reader.feed(chunk)
        pkt = self._reader.packets.pop(0)
        self.received.append(pkt)
        return pkt

    def _send_acked(self, packet, sent=False):
        """Sends a packet (unless it was sent already) and waits for the
        host's answer to it, sending it again when refused; packets other
        than its ACK or NAK are handled as usual meanwhile."""
        for attempt in range(4):
            if attempt or not sent:
                self.send(packet)
            deadline = time.monotonic() + self.ACK_TIMEOUT
            while True:
                pkt = self._next_packet(max(0.0, deadline - time.monotonic()))
                if pkt is None:
                    return None
                if pkt[0] in (ACK, NAK):
                    self._note_ack(pkt)
                    if len(pkt) < 2 or pkt[1] != packet[0]:
                        continue  # about another packet
                    if pkt[0] == ACK:
                        return True
                    break  # refused: send again
                self._handle(pkt)
                if self._stop.is_set():
                    return None
        return False

    def _send_items(self, items):
        for item in items:
            if self._stop.is_set():
                return
            if isinstance(item, (Hangup, Pause)):
                self._flush()
            if isinstance(item, Hangup):
                os.close(self.master)
                self.master = None
                self._stop.set()
            elif isinstance(item, Pause):
                time.sleep(float(item))
            elif isinstance(item, Raw):
                self._write(item)
            elif isinstance(item, Unacked) or self.burst:
                self.send(item)
            else:
                self._send_acked(bytes(item))

    # Device behaviour

    def _note_ack(self, pkt):
        self.acks.append(pkt)
        if len(pkt) != 3 or pkt[2] != 0:
            self.errors.append("malformed acknowledgement %r" % pkt)

    def _run(self):
        while not self._stop.is_set() and self.master is not None:
            pkt = self._next_packet(None)
            if pkt is not None:
                self._handle(pkt)

    def _handle(self, pkt):
        pid = pkt[0]
        if pid in (ACK, NAK):
            self._note_ack(pkt)
            return
        if pid == PID_PRODUCT_RQST:
            self.request_times.append(time.monotonic())
            if self.line_settings is None:
                self.line_settings = termios.tcgetattr(self.slave)
            step = self.product_script.pop(0) if self.product_script else "ack"
            if step == "silent":
                return
            if step == "nak":
                self.send(nak(pid))
                return
            if step != "ack":
                self._send_items(step)
                return
            self.send(ack(pid))
            if self.capability_items is None and self.capabilities is not None:
                self.send(self.product)
                self.send(self.capabilities)
                if self._send_acked(self.product, sent=True):
                    self._send_acked(self.capabilities, sent=True)
            elif self._send_acked(self.product) and self.capability_items is not None:
                self._send_items(self.capability_items)
            return
        if pid == PID_COMMAND:
            command = pkt[1] | pkt[2] << 8 if len(pkt) >= 3 else -1
            self.commands.append(command)
            step = self.command_script.pop(0) if self.command_script else "ack"
            if step == "silent":
                return
            if step == "nak":
                self.send(nak(pid))
                return
            if step != "ack":
                self._send_items(step)
                return
            self.send(ack(pid))
            self._send_items(self.transfers.get(command, [bytes([PID_RECORDS, 0, 0]), bytes([PID_XFER_CMPLT, command, 0])]))
            return
        self.errors.append("unexpected packet %r" % pkt)


# Packet builders, from the published record layouts (offsets within the
# payload; little-endian numbers; positions in semicircles).

def semicircles(degrees):
    return int(round(degrees * 2 ** 31 / 180.0))


def position(lat, lon):
    return struct.pack("<ii", semicircles(lat), semicircles(lon))


def product_packet(product_id, version, description):
    return bytes([PID_PRODUCT_DATA]) + struct.pack("<HH", product_id, version) + description + b"\0"


def capability_packet(*tags):
    """tags: strings like 'A100', 'D108'."""
    out = bytearray([PID_PROTOCOL_ARRAY])
    for t in tags:
        out += t[0].encode() + struct.pack("<H", int(t[1:]))
    return bytes(out)


def records(count):
    return bytes([PID_RECORDS]) + struct.pack("<H", count)


def xfer_complete(command):
    return bytes([PID_XFER_CMPLT]) + struct.pack("<H", command)


def date_time(year, month, day, hour, minute, second):
    return bytes([PID_DATE_TIME, month, day]) + struct.pack("<HHB", year, hour, minute) + bytes([second])


def fixed(text, size):
    return text.ljust(size, b" ")[:size]


def d100(ident, lat, lon, cmnt):
    return fixed(ident, 6) + position(lat, lon) + b"\0" * 4 + fixed(cmnt, 40)


def d101(ident, lat, lon, cmnt, smbl):
    return d100(ident, lat, lon, cmnt) + struct.pack("<fB", 0.0, smbl)


def d102(ident, lat, lon, cmnt, smbl):
    return d100(ident, lat, lon, cmnt) + struct.pack("<fH", 0.0, smbl)


def d103(ident, lat, lon, cmnt, smbl, dspl):
    return d100(ident, lat, lon, cmnt) + bytes([smbl, dspl])


def d104(ident, lat, lon, cmnt, smbl, dspl):
    return d100(ident, lat, lon, cmnt) + struct.pack("<fHB", 0.0, smbl, dspl)


def d105(ident, lat, lon, smbl):
    return position(lat, lon) + struct.pack("<H", smbl) + ident + b"\0"


def d106(ident, lat, lon, smbl, wpt_class=0, subclass=b"\0" * 13, lnk_ident=b""):
    return bytes([wpt_class]) + fixed(subclass, 13) + position(lat, lon) + struct.pack("<H", smbl) + ident + b"\0" + lnk_ident + b"\0"


def d107(ident, lat, lon, cmnt, smbl, dspl, color=0):
    return d100(ident, lat, lon, cmnt) + bytes([smbl, dspl]) + struct.pack("<f", 0.0) + bytes([color])


NO_ALT = 1.0e25


def d108(ident, lat, lon, alt=NO_ALT, cmnt=b"", smbl=18, dspl=0, wpt_class=0, subclass=b"\0" * 18,
         facility=b"", city=b""):
    return (bytes([wpt_class, 0xFF, dspl, 0x60]) + struct.pack("<H", smbl) + fixed(subclass, 18)
            + position(lat, lon) + struct.pack("<fff", alt, NO_ALT, NO_ALT) + b"  " + b"  "
            + ident + b"\0" + cmnt + b"\0" + facility + b"\0" + city + b"\0" + b"\0" + b"\0")


def d109(ident, lat, lon, alt=NO_ALT, cmnt=b"", smbl=18, wpt_class=0, subclass=b"\0" * 18):
    return (bytes([0x01, wpt_class, 0x1F, 0x70]) + struct.pack("<H", smbl) + fixed(subclass, 18)
            + position(lat, lon) + struct.pack("<fff", alt, NO_ALT, NO_ALT) + b"  " + b"  "
            + struct.pack("<I", 0xFFFFFFFF) + ident + b"\0" + cmnt + b"\0" + b"\0\0\0\0")


def d200(number):
    return bytes([number])


def d201(number, cmnt):
    return bytes([number]) + fixed(cmnt, 20)


def d202(ident):
    return ident + b"\0"


def d210(lnk_class, ident=b""):
    return struct.pack("<H", lnk_class) + b"\0" * 18 + ident + b"\0"


def d300(lat, lon, time_value, new_trk):
    return position(lat, lon) + struct.pack("<IB", time_value, new_trk)


def d301(lat, lon, time_value, alt, new_trk):
    return position(lat, lon) + struct.pack("<Iff", time_value, alt, NO_ALT) + bytes([new_trk])


def d310(ident, dspl=1, color=0xFF):
    return bytes([dspl, color]) + ident + b"\0"


def packet(pid, payload):
    return bytes([pid]) + payload
