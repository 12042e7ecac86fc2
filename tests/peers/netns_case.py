#!/usr/bin/python3
"""One discovery case inside a fresh network namespace (run under `unshare --net`).

    netns_case.py [--no-multicast] [--mosquitto PORT]... [--announce SPEC]... -- PROGRAM ARGS...

Brings `lo` up (with multicast unless --no-multicast) and routes 224.0.0.0/4 through it,
starts a mosquitto per PORT on 127.0.0.1 and mdns_announce.py with the SPECs (waiting for its
"registered" line), then runs PROGRAM, passes its standard output on, stops every child by
its pid and exits with PROGRAM's status.
"""
import argparse
import getpass
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def wait_port(port, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def main():
    argv = sys.argv[1:]
    split = argv.index("--")
    ap = argparse.ArgumentParser()
    ap.add_argument("--no-multicast", action="store_true")
    ap.add_argument("--mosquitto", type=int, action="append", default=[])
    ap.add_argument("--announce", action="append", default=[])
    args = ap.parse_args(argv[:split])
    program = argv[split + 1:]

    link = ["ip", "link", "set", "lo", "up"] + ([] if args.no_multicast else ["multicast", "on"])
    subprocess.run(link, check=True)
    if args.no_multicast:
        subprocess.run(["ip", "link", "set", "lo", "multicast", "off"], check=True)
    subprocess.run(["ip", "route", "add", "224.0.0.0/4", "dev", "lo"], check=True)

    children = []
    folder = tempfile.mkdtemp(prefix="netns-case-")
    try:
        for port in args.mosquitto:
            conf = os.path.join(folder, "mosquitto-%d.conf" % port)
            with open(conf, "w") as f:
                f.write("listener %d 127.0.0.1\nallow_anonymous true\npersistence false\nuser %s\n" % (port, getpass.getuser()))
            children.append(subprocess.Popen(["mosquitto", "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            if not wait_port(port):
                print("netns_case: mosquitto did not listen on %d" % port, file=sys.stderr)
                return 3
        if args.announce:
            cmd = ["/usr/bin/python3", os.path.join(HERE, "mdns_announce.py")]
            for spec in args.announce:
                cmd += ["--service", spec]
            announcer = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
            children.append(announcer)
            if announcer.stdout.readline().strip() != "registered":
                print("netns_case: the announcer did not register", file=sys.stderr)
                return 3
        result = subprocess.run(program, stdout=subprocess.PIPE, text=True)
        sys.stdout.write(result.stdout)
        sys.stdout.flush()
        return result.returncode
    finally:
        for child in reversed(children):
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()


if __name__ == "__main__":
    sys.exit(main())
