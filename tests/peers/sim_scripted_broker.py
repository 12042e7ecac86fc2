#!/usr/bin/python3
"""A broker that plays a script to each connection on loopback, for the simulated clients' tests.

Usage: sim_scripted_broker.py --script JSON --ready FILE --log FILE

The script is a list of steps run in order on every accepted connection:
  {"wait": T}                 read frames until one of packet type T has come
  {"send": "hex"}             send bytes (several packets may share one segment)
  {"send_publish": N}         send a QoS 0 PUBLISH on "big" whose whole frame is N bytes
  {"sleep": MS}               pause
  {"close": true}             close the connection
After the last step the connection is read (and logged) until the peer closes it.
The ready file gets the port; the log gets one JSON line per received frame:
{"t": seconds, "type": T, "len": bytes, "hex": first 512 bytes}, and {"t": .., "eof": true}.
"""
import argparse
import json
import socket
import threading
import time

args = None
log_lock = threading.Lock()


def log(entry):
    entry["t"] = time.monotonic()
    with log_lock, open(args.log, "a") as f:
        f.write(json.dumps(entry) + "\n")


def vbi(n):
    out = bytearray()
    while True:
        b = n % 128
        n //= 128
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)


def big_publish(total):
    # 1 + len(vbi(rem)) + rem == total, with rem = 2 + 3 + payload
    for width in (1, 2, 3, 4, 5):
        rem = total - 1 - width
        if rem >= 5 and len(vbi(rem)) == width:
            return b"\x30" + vbi(rem) + b"\x00\x03big" + b"x" * (rem - 5)
    raise ValueError(total)


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def frame(self):
        """The next whole frame, or None at the end of the stream."""
        while True:
            if len(self.buf) >= 2:
                rem, mult, i = 0, 1, 1
                while i < len(self.buf) and i <= 4:
                    rem += (self.buf[i] & 0x7F) * mult
                    if not self.buf[i] & 0x80:
                        break
                    mult *= 128
                    i += 1
                if i < len(self.buf) and not self.buf[i] & 0x80:
                    total = 1 + i + rem
                    if len(self.buf) >= total:
                        f, self.buf = self.buf[:total], self.buf[total:]
                        log({"type": f[0] >> 4, "len": len(f), "hex": f[:512].hex()})
                        return f
            data = self.sock.recv(65536)
            if not data:
                log({"eof": True})
                return None
            self.buf += data


def serve(sock):
    c = Conn(sock)
    try:
        for step in args.steps:
            if "wait" in step:
                while True:
                    f = c.frame()
                    if f is None:
                        return
                    if f[0] >> 4 == step["wait"]:
                        break
            elif "send" in step:
                sock.sendall(bytes.fromhex(step["send"]))
            elif "send_publish" in step:
                sock.sendall(big_publish(step["send_publish"]))
            elif "sleep" in step:
                time.sleep(step["sleep"] / 1000)
            elif "close" in step:
                return
        while c.frame() is not None:
            pass
    except OSError:
        pass
    finally:
        sock.close()


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--script", required=True)
    p.add_argument("--ready", required=True)
    p.add_argument("--log", required=True)
    args = p.parse_args()
    args.steps = json.loads(args.script)
    open(args.log, "w").close()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    tmp = args.ready + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(listener.getsockname()[1]))
    import os
    os.rename(tmp, args.ready)
    while True:
        s, _ = listener.accept()
        threading.Thread(target=serve, args=(s,), daemon=True).start()


if __name__ == "__main__":
    main()
