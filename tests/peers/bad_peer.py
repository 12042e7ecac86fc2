#!/usr/bin/python3
"""A scripted Modbus peer that misbehaves on purpose, for the engine's fault tests.

bad_peer.py MODE ADDR LOG STEP [STEP ...]
  MODE tcp     Modbus TCP (MBAP) on ADDR (host:port, port 0 picks a free one)
       rtutcp  RTU frames over TCP on ADDR
       rtu     RTU on the serial port or pty at ADDR
  LOG  a file that gets one line per connection ("connect") and per request
       ("request t=<seconds> tid=<id> unit=<u> fc=<f> hex=<bytes>")
Each request plays the next STEP; after the last one the last step repeats. A step is
"NAME" or "NAME*N" (played N times):
  ok          a good reply (holding and input registers hold 100 + address, bits alternate)
  echo        the request echoed, then a good reply
  echoonly    the request echoed, nothing else
  garbage     00 FF, then a good reply
  stray       MBAP: a reply under another transaction id first, then the right one
  unit2       a good reply that names unit 2
  badcrc      RTU: a good reply with its CRC flipped
  len0 len1 len255
              MBAP: a header whose length field is 0, 1 or 255
  fc07        the unit, then 07 and 2000 more bytes written 20 at a time
  silence     no reply
  late:<MS>   a good reply, MS milliseconds after the request
  close       the connection is closed (TCP)
  hex:<HEX>   exactly these bytes
Prints "ready <port>" (or "ready <path>") once it serves. Runs until it is killed.
"""
import os
import select
import socket
import sys
import time
import tty


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def good_pdu(pdu):
    fc = pdu[0]
    if fc in (3, 4) and len(pdu) >= 5:
        addr, count = int.from_bytes(pdu[1:3], "big"), int.from_bytes(pdu[3:5], "big")
        body = b"".join(((100 + addr + i) & 0xFFFF).to_bytes(2, "big") for i in range(count))
        return bytes([fc, len(body)]) + body
    if fc in (1, 2) and len(pdu) >= 5:
        addr, count = int.from_bytes(pdu[1:3], "big"), int.from_bytes(pdu[3:5], "big")
        data = bytearray((count + 7) // 8)
        for i in range(count):
            if (addr + i) % 2:
                data[i // 8] |= 1 << (i % 8)
        return bytes([fc, len(data)]) + bytes(data)
    if fc in (5, 6):
        return bytes(pdu[:5])
    if fc in (15, 16):
        return bytes(pdu[:5])
    return bytes([fc | 0x80, 1])


class Script:
    def __init__(self, steps):
        self.steps = []
        for s in steps:
            name, _, times = s.partition("*")
            self.steps += [name] * (int(times) if times else 1)
        self.index = 0

    def next(self):
        step = self.steps[min(self.index, len(self.steps) - 1)]
        self.index += 1
        return step


class Log:
    def __init__(self, path):
        self.f = open(path, "a", buffering=1)

    def line(self, text):
        self.f.write(text + "\n")
        self.f.flush()


def rtu_frame(unit, pdu):
    adu = bytes([unit]) + pdu
    return adu + crc16(adu)


def mbap_frame(tid, unit, pdu):
    return tid.to_bytes(2, "big") + b"\0\0" + (len(pdu) + 1).to_bytes(2, "big") + bytes([unit]) + pdu


def play(step, write, rtu, tid, unit, pdu, request):
    """Writes what the step says; returns False when the connection is to be closed."""
    def reply(u, body):
        return rtu_frame(u, body) if rtu else mbap_frame(tid, u, body)

    if step == "ok":
        write(reply(unit, good_pdu(pdu)))
    elif step == "echo":
        write(request)
        write(reply(unit, good_pdu(pdu)))
    elif step == "echoonly":
        write(request)
    elif step == "garbage":
        write(b"\x00\xff" + reply(unit, good_pdu(pdu)))
    elif step == "stray":
        write(mbap_frame((tid + 1000) & 0xFFFF, unit, good_pdu(pdu)) + reply(unit, good_pdu(pdu)))
    elif step == "unit2":
        write(reply(2, good_pdu(pdu)))
    elif step == "badcrc":
        frame = bytearray(rtu_frame(unit, good_pdu(pdu)))
        frame[-1] ^= 0xFF
        write(bytes(frame))
    elif step in ("len0", "len1", "len255"):
        n = int(step[3:])
        write(tid.to_bytes(2, "big") + b"\0\0" + n.to_bytes(2, "big") + bytes([unit, 3, 2, 0, 1]))
    elif step == "fc07":
        write(bytes([unit, 7]))
        for i in range(100):
            write(bytes([(i + k) & 0xFF for k in range(20)]))
    elif step == "silence":
        pass
    elif step.startswith("late:"):
        time.sleep(int(step[5:]) / 1000)
        write(reply(unit, good_pdu(pdu)))
    elif step == "close":
        return False
    elif step.startswith("hex:"):
        write(bytes.fromhex(step[4:]))
    return True


def rtu_request_length(buf):
    if len(buf) < 2:
        return None
    if buf[1] in (15, 16):
        return 9 + buf[6] if len(buf) >= 7 else None
    return 8


def take_rtu_request(buf):
    """Takes the next whole RTU request with a good CRC off buf: (tid, unit, pdu, frame), tid None;
    None while it is incomplete. Bytes before a frame with a bad CRC are dropped one at a time."""
    while True:
        n = rtu_request_length(buf)
        if n is None or len(buf) < n:
            return None
        frame = bytes(buf[:n])
        if crc16(frame[:-2]) != frame[-2:]:
            del buf[0]
            continue
        del buf[:n]
        return None, frame[0], frame[1:-2], frame


def take_mbap_request(buf):
    """Takes the next whole MBAP request off buf: (tid, unit, pdu, frame); None while it is incomplete."""
    if len(buf) < 6:
        return None
    n = 6 + int.from_bytes(buf[4:6], "big")
    if len(buf) < n:
        return None
    frame = bytes(buf[:n])
    del buf[:n]
    return int.from_bytes(frame[0:2], "big"), frame[6], frame[7:], frame


def serve_stream(read, write, script, log, take_request):
    """Reads requests from a byte stream, framed by take_request; returns when the stream ends
    or a step closes it."""
    buf = bytearray()
    while True:
        data = read()
        if data is None:
            return
        buf += data
        while (request := take_request(buf)) is not None:
            tid, unit, pdu, frame = request
            shown = "-" if tid is None else tid
            log.line(f"request t={time.monotonic():.6f} tid={shown} unit={unit} fc={pdu[0]} hex={frame.hex()}")
            if not play(script.next(), write, tid is None, tid or 0, unit, pdu, frame):
                return


def main():
    mode, addr, log_path = sys.argv[1], sys.argv[2], sys.argv[3]
    script = Script(sys.argv[4:] or ["ok"])
    log = Log(log_path)
    if mode == "rtu":
        fd = os.open(addr, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        print(f"ready {addr}", flush=True)
        log.line("connect")

        def read():
            select.select([fd], [], [])
            try:
                return os.read(fd, 4096) or None
            except OSError:
                return None

        def write(b):
            os.write(fd, b)

        serve_stream(read, write, script, log, take_rtu_request)
        return
    host, port = addr.rsplit(":", 1)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((host, int(port)))
    listener.listen(4)
    print(f"ready {listener.getsockname()[1]}", flush=True)
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        log.line("connect")

        def read(c=conn):
            try:
                return c.recv(4096) or None
            except OSError:
                return None

        def write(b, c=conn):
            try:
                c.sendall(b)
            except OSError:
                pass

        serve_stream(read, write, script, log, take_mbap_request if mode == "tcp" else take_rtu_request)
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()


if __name__ == "__main__":
    main()
