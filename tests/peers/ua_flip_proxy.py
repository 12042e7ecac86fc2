#!/usr/bin/python3
"""A TCP relay for OPC UA tests that changes one byte of every secured OpenSecureChannel answer.

    ua_flip_proxy.py --target PORT [--part last|certificate] [--lifetime SECONDS]

It listens on a free port of 127.0.0.1 and prints "ready PORT"; every connection is relayed to
127.0.0.1:PORT. In the server's direction it reads whole UA TCP messages; an OPN message whose
SecurityPolicyUri is not #None reaches the client with one byte flipped, and "flipped N" is
printed (N: the count so far). The byte is the message's last (`last`, the default: inside the
signature), or the last byte of the first certificate in its SenderCertificate (`certificate`:
inside that certificate's own signature, so it still parses but is no longer the one the
server advertised). Everything else is relayed unchanged. It ends by itself after the lifetime
(default 120 s), or on SIGTERM.
"""
import argparse
import socket
import struct
import sys
import threading
import time

NONE_URI = b"http://opcfoundation.org/UA/SecurityPolicy#None"
flips = 0
flips_lock = threading.Lock()


def pump_client_to_server(client, server):
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            server.sendall(data)
    except OSError:
        pass
    for s in (client, server):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def secured_open(message):
    if message[:3] != b"OPN" or len(message) < 16:
        return False
    (uri_length,) = struct.unpack_from("<i", message, 12)
    uri = message[16:16 + uri_length] if uri_length > 0 else b""
    return uri != NONE_URI


def first_certificate_end(message):
    """The offset just past the first DER certificate of an OPN's SenderCertificate, or None."""
    (uri_length,) = struct.unpack_from("<i", message, 12)
    at = 16 + max(uri_length, 0)
    if len(message) < at + 4:
        return None
    (cert_length,) = struct.unpack_from("<i", message, at)
    start = at + 4
    if cert_length < 4 or message[start] != 0x30:
        return None
    first = message[start + 1]
    if first < 0x80:
        end = start + 2 + first
    else:
        count = first & 0x7F
        end = start + 2 + count + int.from_bytes(message[start + 2:start + 2 + count], "big")
    return end if end <= start + cert_length else None


def flipped(message, part):
    at = len(message) - 1
    if part == "certificate":
        end = first_certificate_end(message)
        if end is None:
            return message
        at = end - 1
    return message[:at] + bytes([message[at] ^ 0x01]) + message[at + 1:]


def pump_server_to_client(server, client, part):
    global flips
    buffer = b""
    try:
        while True:
            data = server.recv(65536)
            if not data:
                break
            buffer += data
            while len(buffer) >= 8:
                (size,) = struct.unpack_from("<I", buffer, 4)
                if size < 8 or size > 16 * 1024 * 1024:
                    client.sendall(buffer)  # not UA TCP framing: relay as it is
                    buffer = b""
                    break
                if len(buffer) < size:
                    break
                message, buffer = buffer[:size], buffer[size:]
                if secured_open(message):
                    message = flipped(message, part)
                    with flips_lock:
                        flips += 1
                        print(f"flipped {flips}", flush=True)
                client.sendall(message)
    except OSError:
        pass
    for s in (client, server):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--target", type=int, required=True)
    ap.add_argument("--part", choices=("last", "certificate"), default="last")
    ap.add_argument("--lifetime", type=float, default=120.0)
    args = ap.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(0.5)
    print(f"ready {listener.getsockname()[1]}", flush=True)
    end = time.monotonic() + args.lifetime
    while time.monotonic() < end:
        try:
            client, _ = listener.accept()
        except socket.timeout:
            continue
        server = socket.create_connection(("127.0.0.1", args.target))
        threading.Thread(target=pump_client_to_server, args=(client, server), daemon=True).start()
        threading.Thread(target=pump_server_to_client, args=(server, client, args.part), daemon=True).start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
