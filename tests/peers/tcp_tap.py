#!/usr/bin/python3
"""TCP relay for tests: listens on 127.0.0.1, forwards every connection to a target port on
127.0.0.1, and writes each direction's bytes to files.

    tcp_tap.py --target PORT --out DIR [--port-file FILE]

It listens on a free port and writes that port number to FILE (or prints it). Connection n
(from 0, in accept order) writes DIR/n.c2b (client to target) and DIR/n.b2c (target to client),
flushed after every chunk. It runs until it is stopped (SIGTERM).
"""
import argparse
import os
import selectors
import signal
import socket
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--target", type=int, required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--port-file")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    port = listener.getsockname()[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.rename(tmp, args.port_file)
    else:
        print(port, flush=True)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    sel = selectors.DefaultSelector()
    sel.register(listener, selectors.EVENT_READ, None)
    count = 0
    peers = {}  # socket -> (other socket, file)

    def close_pair(sock):
        other, f = peers.pop(sock, (None, None))
        if f:
            f.close()
        for s in (sock, other):
            if s is None:
                continue
            try:
                sel.unregister(s)
            except (KeyError, ValueError):
                pass
            if s in peers:
                _, of = peers.pop(s)
                of.close()
            s.close()

    while True:
        for key, _ in sel.select():
            if key.data is None:
                client, _ = listener.accept()
                upstream = socket.create_connection(("127.0.0.1", args.target))
                n = count
                count += 1
                c2b = open(os.path.join(args.out, f"{n}.c2b"), "wb")
                b2c = open(os.path.join(args.out, f"{n}.b2c"), "wb")
                peers[client] = (upstream, c2b)
                peers[upstream] = (client, b2c)
                sel.register(client, selectors.EVENT_READ, "relay")
                sel.register(upstream, selectors.EVENT_READ, "relay")
                continue
            sock = key.fileobj
            try:
                data = sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                close_pair(sock)
                continue
            other, f = peers[sock]
            f.write(data)
            f.flush()
            try:
                other.sendall(data)
            except OSError:
                close_pair(sock)


if __name__ == "__main__":
    main()
