#!/usr/bin/python3
"""An SSH bastion scripted with paramiko, for what an unprivileged sshd cannot show.

bastion.py MODE ADDR [PASSWORD]
  MODE password  the password PASSWORD logs in; direct-tcpip channels are relayed to the
                 address they name
       partial   the password PASSWORD gives a partial success (a further method wanted)
       refuse    the password PASSWORD logs in; every direct-tcpip channel is refused
       silent    connections are accepted and never get a banner
  ADDR host:port, port 0 picks a free one
Prints "ready <port>" once it listens. Runs until it is killed.
"""
import select
import socket
import sys
import threading

import paramiko


class Server(paramiko.ServerInterface):
    def __init__(self, mode, password):
        self.mode = mode
        self.password = password
        self.targets = {}

    def get_allowed_auths(self, username):
        return "password,publickey" if self.mode == "partial" else "password"

    def check_auth_password(self, username, password):
        if password != self.password:
            return paramiko.AUTH_FAILED
        if self.mode == "partial":
            return paramiko.AUTH_PARTIALLY_SUCCESSFUL
        return paramiko.AUTH_SUCCESSFUL

    def check_auth_publickey(self, username, key):
        return paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    def check_channel_direct_tcpip_request(self, chanid, origin, destination):
        if self.mode == "refuse":
            return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED
        self.targets[chanid] = destination
        return paramiko.OPEN_SUCCEEDED


def relay(chan, destination):
    try:
        dev = socket.create_connection(destination, timeout=5)
    except OSError:
        chan.close()
        return
    dev.settimeout(None)
    try:
        while True:
            r, _, _ = select.select([chan, dev], [], [])
            if chan in r:
                data = chan.recv(65536)
                if not data:
                    break
                dev.sendall(data)
            if dev in r:
                data = dev.recv(65536)
                if not data:
                    break
                chan.sendall(data)
    except (OSError, EOFError, paramiko.SSHException):
        pass
    finally:
        dev.close()
        chan.close()


def serve(conn, host_key, mode, password):
    if mode == "silent":
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
        conn.close()
        return
    transport = paramiko.Transport(conn)
    transport.add_server_key(host_key)
    server = Server(mode, password)
    try:
        transport.start_server(server=server)
    except (paramiko.SSHException, EOFError):
        return
    while transport.is_active():
        chan = transport.accept(timeout=1)
        if chan is None:
            continue
        target = server.targets.get(chan.get_id())
        if target is None:
            chan.close()
            continue
        threading.Thread(target=relay, args=(chan, target), daemon=True).start()


def main():
    mode, addr = sys.argv[1], sys.argv[2]
    password = sys.argv[3] if len(sys.argv) > 3 else ""
    host, port = addr.rsplit(":", 1)
    host_key = paramiko.ECDSAKey.generate()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((host, int(port)))
    listener.listen(16)
    print("ready %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, host_key, mode, password), daemon=True).start()


if __name__ == "__main__":
    main()
