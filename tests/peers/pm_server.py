#!/usr/bin/python3
"""A pymodbus 3.0 server for the Modbus engine's tests.

pm_server.py MODE ADDR [BAUD [PARITY]]
  MODE tcp     Modbus TCP on ADDR (host:port, port 0 picks a free one)
       rtutcp  RTU frames over TCP on ADDR
       rtu     RTU on the serial port ADDR (a pty path), 8E1 at BAUD (default 19200); PARITY N, E or O
               (default E) for a pty whose kernel refuses parity
Prints "ready <port>" (or "ready <path>") once it serves.

Unit 1 holds registers 0..47 (value 100 + address), so a read from 48 on gets exception 02;
unit 5 holds registers 0..15 (value 500 + address). Other units do not answer.
"""
import asyncio
import socket
import sys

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
    mode, addr = sys.argv[1], sys.argv[2]
    baud = int(sys.argv[3]) if len(sys.argv) > 3 else 19200
    parity = sys.argv[4] if len(sys.argv) > 4 else "E"
    context = ModbusServerContext(slaves={1: unit_context(100, 48), 5: unit_context(500, 16)}, single=False)
    if mode in ("tcp", "rtutcp"):
        host, port = addr.rsplit(":", 1)
        port = int(port) or free_port(host)
        framer = ModbusSocketFramer if mode == "tcp" else ModbusRtuFramer
        server = asyncio.ensure_future(StartAsyncTcpServer(
            context, address=(host, port), framer=framer, ignore_missing_slaves=True, broadcast_enable=True))
        if not await wait_listening(host, port):
            print("not listening", flush=True)
            sys.exit(1)
        print(f"ready {port}", flush=True)
        await server
    elif mode == "rtu":
        server = asyncio.ensure_future(StartAsyncSerialServer(
            context, framer=ModbusRtuFramer, port=addr, baudrate=baud, bytesize=8, parity=parity, stopbits=1,
            ignore_missing_slaves=True, broadcast_enable=True))
        await asyncio.sleep(0.5)
        print(f"ready {addr}", flush=True)
        await server
    else:
        print(f"unknown mode {mode}", flush=True)
        sys.exit(2)


if __name__ == "__main__":
    asyncio.run(main())
