#!/usr/bin/python3
"""A pymodbus 3.0 server for the Modbus engine's tests.

pm_server.py [--seed FILE] [--log FILE] MODE ADDR [BAUD [PARITY]]
  MODE tcp     Modbus TCP on ADDR (host:port, port 0 picks a free one)
       rtutcp  RTU frames over TCP on ADDR
       rtu     RTU on the serial port ADDR (a pty path), 8E1 at BAUD (default 19200); PARITY N, E or O
               (default E) for a pty whose kernel refuses parity
Prints "ready <port>" (or "ready <path>") once it serves.

Unit 1 holds registers 0..47 (value 100 + address), so a read from 48 on gets exception 02;
unit 5 holds registers 0..15 (value 500 + address). Other units do not answer.

--seed FILE  a JSON object of units, each an object of tables ("hr", "ir", "co", "di") holding the
             words or bits from address 0, e.g. {"1": {"hr": [215, 16672, 0], "co": [1, 0]}}; a table's
             length is how far the unit answers, a null is an address it does not have, an absent
             table holds nothing. It replaces the default units.
--log FILE   one JSON line per request received, answered or not, to units served or not:
             {"t": arrival seconds, "unit": U, "fc": F, "address": A, "count": N} (or "values"/"value"
             for writes).
"""
import argparse
import asyncio
import json
import socket
import sys
import time

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server import StartAsyncSerialServer, StartAsyncTcpServer


def unit_context(base, count):
    return ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, [i % 2 for i in range(count)]),
        co=ModbusSequentialDataBlock(0, [(i + 1) % 2 for i in range(count)]),
        hr=ModbusSequentialDataBlock(0, [base + i for i in range(count)]),
        ir=ModbusSequentialDataBlock(0, [base + 1000 + i for i in range(count)]),
        zero_mode=True,
    )


class EmptyBlock(ModbusSequentialDataBlock):
    """A table the unit does not have: every address is illegal."""

    def __init__(self):
        super().__init__(0, [0])

    def validate(self, address, count=1):
        return False


class HoledBlock(ModbusSequentialDataBlock):
    """A table with addresses the unit does not have (a null in the seed): a read over one is illegal."""

    def __init__(self, values):
        super().__init__(0, [0 if v is None else int(v) for v in values])
        self.holes = {i for i, v in enumerate(values) if v is None}

    def validate(self, address, count=1):
        return super().validate(address, count) and not any(a in self.holes for a in range(address, address + count))


def seeded_context(tables):
    def block(name):
        raw = tables.get(name, [])
        if any(v is None for v in raw):
            return HoledBlock(raw)
        values = [int(v) for v in raw]
        return ModbusSequentialDataBlock(0, values) if values else EmptyBlock()

    return ModbusSlaveContext(di=block("di"), co=block("co"), hr=block("hr"), ir=block("ir"), zero_mode=True)


def load_seed(path):
    with open(path, encoding="utf-8") as f:
        units = json.load(f)
    return {int(unit): seeded_context(tables) for unit, tables in units.items()}


def request_line(request):
    line = {"t": round(time.time(), 6), "unit": request.unit_id, "fc": request.function_code}
    for field in ("address", "count", "values", "value"):
        value = getattr(request, field, None)
        if value is None:
            continue
        if isinstance(value, (list, tuple)):
            value = [int(v) for v in value]
        elif isinstance(value, bool):
            value = int(value)
        elif not isinstance(value, int):
            continue
        line[field] = value
    return json.dumps(line)


def logging_framer(base, log):
    """The framer that also writes each decoded request to the log before it is executed."""

    class Logged(base):
        def processIncomingPacket(self, data, callback, unit, **kwargs):  # noqa: N802 (pymodbus name)
            def logged(request):
                log.write(request_line(request) + "\n")
                log.flush()
                callback(request)

            return super().processIncomingPacket(data, logged, unit, **kwargs)

    return Logged


def free_port(host):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((host, 0))
    port = s.getsockname()[1]
    s.close()
    return port


async def wait_listening(host, port):
    for _ in range(500):
        try:
            _, w = await asyncio.open_connection(host, port)
            w.close()
            return True
        except OSError:
            await asyncio.sleep(0.01)
    return False


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed")
    parser.add_argument("--log")
    parser.add_argument("mode")
    parser.add_argument("addr")
    parser.add_argument("baud", nargs="?", type=int, default=19200)
    parser.add_argument("parity", nargs="?", default="E")
    args = parser.parse_args()
    mode, addr, baud, parity = args.mode, args.addr, args.baud, args.parity
    slaves = load_seed(args.seed) if args.seed else {1: unit_context(100, 48), 5: unit_context(500, 16)}
    context = ModbusServerContext(slaves=slaves, single=False)
    log = open(args.log, "a", encoding="utf-8") if args.log else None
    socket_framer, rtu_framer = ModbusSocketFramer, ModbusRtuFramer
    if log is not None:
        socket_framer, rtu_framer = logging_framer(ModbusSocketFramer, log), logging_framer(ModbusRtuFramer, log)
    if mode in ("tcp", "rtutcp"):
        host, port = addr.rsplit(":", 1)
        port = int(port) or free_port(host)
        framer = socket_framer if mode == "tcp" else rtu_framer
        # A test kills the server and starts it again on its port: the connections the killed
        # one closed first wait out TIME_WAIT on that port, which only a reused address binds over.
        server = asyncio.ensure_future(StartAsyncTcpServer(
            context, address=(host, port), framer=framer, ignore_missing_slaves=True, broadcast_enable=True,
            allow_reuse_address=True))
        if not await wait_listening(host, port):
            print("not listening", flush=True)
            sys.exit(1)
        print(f"ready {port}", flush=True)
        await server
    elif mode == "rtu":
        server = asyncio.ensure_future(StartAsyncSerialServer(
            context, framer=rtu_framer, port=addr, baudrate=baud, bytesize=8, parity=parity, stopbits=1,
            ignore_missing_slaves=True, broadcast_enable=True))
        await asyncio.sleep(0.5)
        print(f"ready {addr}", flush=True)
        await server
    else:
        print(f"unknown mode {mode}", flush=True)
        sys.exit(2)


if __name__ == "__main__":
    asyncio.run(main())
