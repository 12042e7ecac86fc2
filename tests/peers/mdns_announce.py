#!/usr/bin/python3
"""Announces MQTT services over multicast DNS with zeroconf, for the discovery tests.

    mdns_announce.py --service 'INSTANCE|TYPE|PORT|HOST|ADDRESS|KEY=VALUE,...' ...

TYPE is "_mqtt._tcp.local." or "_secure-mqtt._tcp.local."; HOST like "broker-2.local.".
Registers every service (IPv4 only), prints "registered" once register_service has returned
for all of them, and answers until it is stopped (SIGTERM).
"""
import argparse
import signal
import socket
import sys
import time

from zeroconf import IPVersion, ServiceInfo, Zeroconf


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--service", action="append", default=[])
    args = ap.parse_args()
    zc = Zeroconf(interfaces=["127.0.0.1"], ip_version=IPVersion.V4Only)
    infos = []
    for spec in args.service:
        instance, kind, port, host, address, txt = (spec.split("|") + [""] * 6)[:6]
        props = {}
        for entry in filter(None, txt.split(",")):
            key, _, value = entry.partition("=")
            props[key] = value
        info = ServiceInfo(kind, instance + "." + kind, port=int(port), properties=props, server=host,
                           addresses=[socket.inet_aton(address)])
        zc.register_service(info, allow_name_change=False)
        infos.append(info)
    print("registered", flush=True)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    while not stop:
        time.sleep(0.05)
    for info in infos:
        zc.unregister_service(info)
    zc.close()


if __name__ == "__main__":
    sys.exit(main())
