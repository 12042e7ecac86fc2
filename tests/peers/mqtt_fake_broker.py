#!/usr/bin/python3
"""A scripted MQTT broker for tests: it plays what a real broker never sends.

    mqtt_fake_broker.py --script FILE --port-file FILE

It listens on 127.0.0.1 (a free port, written to the port file), takes one connection and
runs the script, a JSON list of steps, in order:

    {"recv": 1}                 wait until one more packet has come from the client
    {"send": "20 03 00 00 00"}  send these bytes (hex, spaces allowed)
    {"delay_ms": 500}           wait (packets keep arriving and being printed)
    {"close": true}             close the connection
    {"wait_close": true}        wait until the client closes (at most 30 s)

Every packet the client sends is printed to stdout as one line "recv <hex>", flushed, and
the script's end is printed as "done". Then the broker waits for the client to close.
"""
import argparse
import json
import os
import socket
import sys
import threading
import time


class Reader(threading.Thread):
    def __init__(self, conn):
        super().__init__(daemon=True)
        self.conn = conn
        self.count = 0
        self.closed = False
        self.cond = threading.Condition()

    def run(self):
        buf = b""
        while True:
            try:
                chunk = self.conn.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self.cond:
                    self.closed = True
                    self.cond.notify_all()
                return
            buf += chunk
            while True:
                size = packet_size(buf)
                if size is None or len(buf) < size:
                    break
                packet, buf = buf[:size], buf[size:]
                print("recv " + packet.hex(), flush=True)
                with self.cond:
                    self.count += 1
                    self.cond.notify_all()


def packet_size(buf):
    if len(buf) < 2:
        return None
    length, shift = 0, 0
    for i in range(1, 5):
        if i >= len(buf):
            return None
        length |= (buf[i] & 0x7F) << shift
        shift += 7
        if not buf[i] & 0x80:
            return 1 + i + length
    return len(buf)  # not framable: take it all


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--script", required=True)
    ap.add_argument("--port-file", required=True)
    args = ap.parse_args()
    with open(args.script) as f:
        steps = json.load(f)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(args.port_file + ".tmp", args.port_file)
    conn, _ = listener.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    reader = Reader(conn)
    reader.start()
    seen = 0
    for step in steps:
        if "recv" in step:
            seen += step["recv"]
            with reader.cond:
                reader.cond.wait_for(lambda: reader.count >= seen or reader.closed, timeout=30)
        elif "send" in step:
            try:
                conn.sendall(bytes.fromhex(step["send"]))
            except OSError:
                pass
        elif "delay_ms" in step:
            time.sleep(step["delay_ms"] / 1000)
        elif step.get("close"):
            # shutdown first: a plain close leaves the socket open while the reader waits in it
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()
        elif step.get("wait_close"):
            with reader.cond:
                reader.cond.wait_for(lambda: reader.closed, timeout=30)
    print("done", flush=True)
    with reader.cond:
        reader.cond.wait_for(lambda: reader.closed, timeout=30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
