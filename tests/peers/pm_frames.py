#!/usr/bin/python3
"""Builds Modbus frames, replies and register payloads with pymodbus, for comparison.

Reads a JSON table on standard input (or from the file named as the first argument):
  {"requests": [{"kind": ..., "unit": u, "transaction": t, "address": a,
                 "quantity": q | "value": v | "values": [...]}],
   "replies":  [{"kind": ..., "address": a, "values": [...] | "value": v | "count": n}
                | {"exception": {"function": f, "code": c}}],
   "payloads": [{"type": "int16" ... "float64", "value": x}]}
and prints one JSON line per row, requests first, then replies, then payloads:
  {"rtu": hex, "mbap": hex}      the frames of ModbusRtuFramer and ModbusSocketFramer
  {"pdu": hex}                   the reply PDU of pymodbus's response class
  {"ABCD": [...], "CDAB": [...], "BADC": [...], "DCBA": [...]}
                                 BinaryPayloadBuilder(...).to_registers() per word order
"""
import inspect
import json
import sys

from pymodbus.bit_read_message import (ReadCoilsRequest, ReadCoilsResponse,
                                       ReadDiscreteInputsRequest, ReadDiscreteInputsResponse)
from pymodbus.bit_write_message import (WriteMultipleCoilsRequest, WriteMultipleCoilsResponse,
                                        WriteSingleCoilRequest, WriteSingleCoilResponse)
from pymodbus.constants import Endian
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.payload import BinaryPayloadBuilder
from pymodbus.pdu import ExceptionResponse
from pymodbus.register_read_message import (ReadHoldingRegistersRequest, ReadHoldingRegistersResponse,
                                            ReadInputRegistersRequest, ReadInputRegistersResponse)
from pymodbus.register_write_message import (WriteMultipleRegistersRequest, WriteMultipleRegistersResponse,
                                             WriteSingleRegisterRequest, WriteSingleRegisterResponse)

# pymodbus names the unit keyword `slave` from 3.0 on; its release candidates still call it `unit`.
UNIT_KEYWORD = "unit" if "unit" in inspect.signature(ReadCoilsRequest.__init__).parameters else "slave"

REQUESTS = {
    "read_coils": lambda r, u: ReadCoilsRequest(r["address"], r["quantity"], **u),
    "read_discrete_inputs": lambda r, u: ReadDiscreteInputsRequest(r["address"], r["quantity"], **u),
    "read_holding_registers": lambda r, u: ReadHoldingRegistersRequest(r["address"], r["quantity"], **u),
    "read_input_registers": lambda r, u: ReadInputRegistersRequest(r["address"], r["quantity"], **u),
    "write_coil": lambda r, u: WriteSingleCoilRequest(r["address"], bool(r["value"]), **u),
    "write_register": lambda r, u: WriteSingleRegisterRequest(r["address"], r["value"], **u),
    "write_coils": lambda r, u: WriteMultipleCoilsRequest(r["address"], [bool(v) for v in r["values"]], **u),
    "write_registers": lambda r, u: WriteMultipleRegistersRequest(r["address"], r["values"], **u),
}

REPLIES = {
    "read_coils": lambda r: ReadCoilsResponse([bool(v) for v in r["values"]]),
    "read_discrete_inputs": lambda r: ReadDiscreteInputsResponse([bool(v) for v in r["values"]]),
    "read_holding_registers": lambda r: ReadHoldingRegistersResponse(r["values"]),
    "read_input_registers": lambda r: ReadInputRegistersResponse(r["values"]),
    "write_coil": lambda r: WriteSingleCoilResponse(r["address"], bool(r["value"])),
    "write_register": lambda r: WriteSingleRegisterResponse(r["address"], r["value"]),
    "write_coils": lambda r: WriteMultipleCoilsResponse(r["address"], r["count"]),
    "write_registers": lambda r: WriteMultipleRegistersResponse(r["address"], r["count"]),
}

ADDERS = {
    "int16": "add_16bit_int", "uint16": "add_16bit_uint",
    "int32": "add_32bit_int", "uint32": "add_32bit_uint", "float32": "add_32bit_float",
    "int64": "add_64bit_int", "uint64": "add_64bit_uint", "float64": "add_64bit_float",
}

ORDERS = {
    "ABCD": (Endian.Big, Endian.Big),
    "CDAB": (Endian.Big, Endian.Little),
    "BADC": (Endian.Little, Endian.Big),
    "DCBA": (Endian.Little, Endian.Little),
}


def request_row(row):
    message = REQUESTS[row["kind"]](row, {UNIT_KEYWORD: row.get("unit", 1)})
    rtu = ModbusRtuFramer(None).buildPacket(message)
    message.transaction_id = row.get("transaction", 0)
    mbap = ModbusSocketFramer(None).buildPacket(message)
    return {"rtu": rtu.hex(), "mbap": mbap.hex()}


def reply_row(row):
    if "exception" in row:
        e = row["exception"]
        response = ExceptionResponse(e["function"], e["code"])
    else:
        response = REPLIES[row["kind"]](row)
    return {"pdu": (bytes([response.function_code]) + response.encode()).hex()}


def payload_row(row):
    out = {}
    for name, (byteorder, wordorder) in ORDERS.items():
        builder = BinaryPayloadBuilder(byteorder=byteorder, wordorder=wordorder)
        getattr(builder, ADDERS[row["type"]])(row["value"])
        out[name] = builder.to_registers()
    return out


def main():
    source = open(sys.argv[1], encoding="utf-8") if len(sys.argv) > 1 else sys.stdin
    table = json.load(source)
    for row in table.get("requests", []):
        print(json.dumps(request_row(row)))
    for row in table.get("replies", []):
        print(json.dumps(reply_row(row)))
    for row in table.get("payloads", []):
        print(json.dumps(payload_row(row)))


if __name__ == "__main__":
    main()
