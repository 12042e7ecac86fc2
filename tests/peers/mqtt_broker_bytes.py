#!/usr/bin/python3
"""Sends given bytes to an MQTT broker on loopback and prints, as one JSON line, what came
back as hex, whether the broker closed the socket, and after how many seconds."""
import argparse
import json
import socket
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--send", action="append", default=[],
                    help="hex bytes to send; repeat for several writes")
    ap.add_argument("--wait", type=float, default=3.0, help="seconds to read for")
    args = ap.parse_args()
    s = socket.create_connection(("127.0.0.1", args.port), timeout=5)
    start = time.monotonic()
    for h in args.send:
        s.sendall(bytes.fromhex(h))
        time.sleep(0.05)
    got = b""
    closed = False
    deadline = start + args.wait
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        s.settimeout(left)
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            break
        except ConnectionResetError:
            closed = True
            break
        if not chunk:
            closed = True
            break
        got += chunk
    print(json.dumps({"hex": got.hex(), "closed": closed,
                      "seconds": round(time.monotonic() - start, 2)}))
    s.close()


if __name__ == "__main__":
    main()
