#!/usr/bin/python3
"""Generates the OPC UA type and status data from schema/ua-types.txt and
schema/status-codes.csv.

Outputs, chosen by --emit (each writes --out, only when its content changed):
  structure-table  C++ arrays of the structure types marked "dissect" (opc-core's table)
  status-table     C++ array of the StatusCode rows, sorted, with "_" after the class word
  types-json       every structure type of the file as JSON (for other generators)
  stack-types-header  the client stack's C++ structs and enumerations (ua-stack)
  stack-types-source  their encoders, decoders and the ExtensionObject registry entries
  stack-status        the client stack's StatusCode name table
  stack-ns0           the server's namespace-0 node rows, from schema/ua-ns0.txt
"""
import argparse
import csv
import json
import os
import re
import sys

BUILTINS = [
    "Boolean", "SByte", "Byte", "Int16", "UInt16", "Int32", "UInt32", "Int64", "UInt64",
    "Float", "Double", "String", "DateTime", "Guid", "ByteString", "XmlElement", "NodeId",
    "ExpandedNodeId", "StatusCode", "QualifiedName", "LocalizedText", "ExtensionObject",
    "DataValue", "Variant", "DiagnosticInfo",
]
HINTS = {
    "TimestampsToReturn": 0, "BrowseDirection": 1, "NodeClass": 2, "MonitoringMode": 3,
    "MessageSecurityMode": 4, "ApplicationType": 5, "UserTokenType": 6,
    "SecurityTokenRequestType": 7, "DataChangeTrigger": 8, "DeadbandType": 9,
    "AttributeId": 12, "BufferSize": 13, "MaxMessageSize": 14, "MaxChunkCount": 15,
}
NO_HINT = 10
CLASS_WORDS = ("Good", "Uncertain", "Bad")


class SchemaError(Exception):
    pass


def read_types(path):
    types = []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            where = f"{path}:{number}"
            if not line.startswith(" "):
                m = re.fullmatch(r"struct (\w+) (-|\d+)( dissect)?", line)
                if not m:
                    raise SchemaError(f"{where}: expected 'struct <Name> <id|-> [dissect]'")
                name, eid, dissect = m.groups()
                current = {"name": name, "encoding_id": None if eid == "-" else int(eid),
                           "dissect": bool(dissect), "fields": [], "line": number}
                types.append(current)
                continue
            m = re.fullmatch(r"  (\w+): (\w+)(\[\])?(?: hint=(\w+))?", line)
            if not m or current is None:
                raise SchemaError(f"{where}: expected '  <Field>: <Type>[[]] [hint=<Hint>]'")
            fname, ftype, arr, hint = m.groups()
            if hint is not None and hint not in HINTS:
                raise SchemaError(f"{where}: unknown hint {hint}")
            current["fields"].append({"name": fname, "type": ftype, "array": bool(arr),
                                      "hint": HINTS[hint] if hint else NO_HINT,
                                      "hint_name": hint})
    check_types(types, path)
    return types


def check_types(types, path):
    by_name = {}
    ids = {}
    for t in types:
        if t["name"] in by_name:
            raise SchemaError(f"{path}:{t['line']}: struct {t['name']} is defined twice")
        if t["name"] in BUILTINS:
            raise SchemaError(f"{path}:{t['line']}: struct {t['name']} has a built-in type's name")
        by_name[t["name"]] = t
        if t["encoding_id"] is not None:
            if t["encoding_id"] in ids:
                raise SchemaError(f"{path}:{t['line']}: encoding id {t['encoding_id']} is used twice")
            ids[t["encoding_id"]] = t
    for t in types:
        for f in t["fields"]:
            if f["type"] in BUILTINS:
                continue
            other = by_name.get(f["type"])
            if other is None:
                raise SchemaError(f"{path}:{t['line']}: {t['name']}.{f['name']} names unknown type {f['type']}")
            if t["dissect"] and not other["dissect"]:
                raise SchemaError(f"{path}:{t['line']}: {t['name']} is dissected but {other['name']} is not")


def status_table_name(name):
    if name in CLASS_WORDS:
        return name
    for word in CLASS_WORDS:
        if name.startswith(word):
            return word + "_" + name[len(word):]
    raise SchemaError(f"status name {name} does not start with a class word")


def read_status(path):
    rows = []
    with open(path, encoding="utf-8", newline="") as f:
        lines = [l for l in f if not l.startswith("#")]
    reader = csv.reader(lines)
    header = next(reader)
    if header != ["code", "name", "description"]:
        raise SchemaError(f"{path}: the header must be code,name,description")
    seen = set()
    for cells in reader:
        if len(cells) != 3:
            raise SchemaError(f"{path}: row {cells} does not have 3 cells")
        code = int(cells[0], 16)
        if code & 0xFFFF or code in seen:
            raise SchemaError(f"{path}: code {cells[0]} is repeated or has low bits set")
        seen.add(code)
        rows.append({"code": code, "standard_name": cells[1], "name": status_table_name(cells[1]),
                     "description": cells[2]})
    rows.sort(key=lambda r: r["code"])
    return rows


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= ord(ch) < 0x7F:
            out.append(ch)
        else:
            out.append("".join(f"\\x{b:02x}\"\"" for b in ch.encode("utf-8")))
    return '"' + "".join(out) + '"'


def emit_structure_table(types):
    chosen = [t for t in types if t["dissect"]]
    lines = ["// Generated by tools/gen_ua_types.py from schema/ua-types.txt; do not edit.",
             "namespace opc::generated {", "",
             "inline constexpr StructureField structure_fields[] = {"]
    offsets = []
    count = 0
    for t in chosen:
        offsets.append(count)
        for f in t["fields"]:
            if f["type"] in BUILTINS:
                ftype = f"{{{BUILTINS.index(f['type']) + 1}, {{}}}}"
            else:
                ftype = f"{{0, {cpp_string(f['type'])}}}"
            lines.append(f"    {{{ftype}, {cpp_string(f['name'])}, {f['hint']}, {'true' if f['array'] else 'false'}}},")
            count += 1
    if count == 0:
        lines.append("    {},")
    lines += ["};", "", "inline constexpr StructureType structure_type_data[] = {"]
    for t, off in zip(chosen, offsets):
        eid = t["encoding_id"]
        lines.append(f"    {{{cpp_string(t['name'])}, {eid or 0}u, {'true' if eid is not None else 'false'}, "
                     f"structure_fields + {off}, {len(t['fields'])}}},")
    lines += ["};", "", "}  // namespace opc::generated", ""]
    return "\n".join(lines)


def emit_status_table(rows):
    lines = ["// Generated by tools/gen_ua_types.py from schema/status-codes.csv; do not edit.",
             "namespace opc::generated {", "",
             "inline constexpr StatusCodeRow status_rows[] = {"]
    for r in rows:
        lines.append(f"    {{0x{r['code']:08X}u, {cpp_string(r['name'])}, {cpp_string(r['description'])}}},")
    lines += ["};", "", "}  // namespace opc::generated", ""]
    return "\n".join(lines)


def emit_types_json(types):
    out = []
    for t in types:
        out.append({"name": t["name"], "encoding_id": t["encoding_id"], "dissect": t["dissect"],
                    "fields": [{"name": f["name"], "type": f["type"], "array": f["array"],
                                "hint": f["hint_name"]} for f in t["fields"]]})
    return json.dumps(out, indent=1) + "\n"


# ---- the client stack's typed structures -------------------------------------------------
STACK_BUILTINS = {
    "Boolean": "bool", "SByte": "std::int8_t", "Byte": "std::uint8_t", "Int16": "std::int16_t",
    "UInt16": "std::uint16_t", "Int32": "std::int32_t", "UInt32": "std::uint32_t",
    "Int64": "std::int64_t", "UInt64": "std::uint64_t", "Float": "float", "Double": "double",
    "String": "String", "DateTime": "DateTime", "Guid": "Guid", "ByteString": "ByteString",
    "XmlElement": "XmlElement", "NodeId": "NodeId", "ExpandedNodeId": "ExpandedNodeId",
    "StatusCode": "StatusCode", "QualifiedName": "QualifiedName", "LocalizedText": "LocalizedText",
    "ExtensionObject": "ExtensionObject", "DataValue": "DataValue", "Variant": "Variant",
    "DiagnosticInfo": "DiagnosticInfo",
}
# Enumerations of the Int32 fields whose hint names one, with the standard member values.
STACK_ENUMS = {
    "TimestampsToReturn": [("Source", 0), ("Server", 1), ("Both", 2), ("Neither", 3), ("Invalid", 4)],
    "BrowseDirection": [("Forward", 0), ("Inverse", 1), ("Both", 2), ("Invalid", 3)],
    "NodeClass": [("Unspecified", 0), ("Object", 1), ("Variable", 2), ("Method", 4), ("ObjectType", 8),
                  ("VariableType", 16), ("ReferenceType", 32), ("DataType", 64), ("View", 128)],
    "MonitoringMode": [("Disabled", 0), ("Sampling", 1), ("Reporting", 2)],
    "MessageSecurityMode": [("Invalid", 0), ("None", 1), ("Sign", 2), ("SignAndEncrypt", 3)],
    "ApplicationType": [("Server", 0), ("Client", 1), ("ClientAndServer", 2), ("DiscoveryServer", 3)],
    "UserTokenType": [("Anonymous", 0), ("UserName", 1), ("Certificate", 2), ("IssuedToken", 3)],
    "SecurityTokenRequestType": [("Issue", 0), ("Renew", 1)],
    "DataChangeTrigger": [("Status", 0), ("StatusValue", 1), ("StatusValueTimestamp", 2)],
}
# C++ names that would clash with the stack's own vocabulary.
STACK_RENAMES = {"Error": "ErrorMessage"}


def stack_name(type_name):
    return STACK_RENAMES.get(type_name, type_name)


def snake(name):
    s = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", name)
    s = re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", s)
    return s.lower()


def stack_field_type(f):
    if f["type"] == "Int32" and f["hint_name"] in STACK_ENUMS:
        base = f["hint_name"]
    elif f["type"] in STACK_BUILTINS:
        base = STACK_BUILTINS[f["type"]]
    else:
        base = stack_name(f["type"])
    return f"Array<{base}>" if f["array"] else base


def emit_stack_types_header(types):
    lines = ["// Generated by tools/gen_ua_types.py from schema/ua-types.txt; do not edit.",
             "#pragma once", "#include <cstdint>", "#include <string_view>", "",
             '#include "ua/types/builtins.hpp"', "", "namespace ua {", ""]
    for name, members in STACK_ENUMS.items():
        lines.append(f"enum class {name} : std::int32_t {{")
        lines += [f"  {m} = {v}," for m, v in members]
        lines += ["};", ""]
    for t in types:
        lines.append(f"struct {stack_name(t['name'])};")
    lines.append("")
    for t in types:
        cname = stack_name(t["name"])
        lines.append(f"struct {cname} {{")
        lines.append(f"  static constexpr std::string_view type_name = \"{t['name']}\";")
        if t["encoding_id"] is not None:
            lines.append(f"  static constexpr std::uint32_t binary_encoding_id = {t['encoding_id']};")
        for f in t["fields"]:
            init = "{}"
            lines.append(f"  {stack_field_type(f)} {snake(f['name'])}{init};")
        lines.append(f"  bool operator==(const {cname}&) const = default;")
        lines += ["};", ""]
    for t in types:
        cname = stack_name(t["name"])
        lines.append(f"void encode(BinaryWriter& w, const {cname}& v);")
        lines.append(f"void decode(BinaryReader& r, {cname}& v);")
    lines += ["", "// Calls f.template operator()<T>() for every structure type, in the file's order.",
              "template <class F>", "void for_each_generated_type(F&& f) {"]
    lines += [f"  f.template operator()<{stack_name(t['name'])}>();" for t in types]
    lines += ["}", "", "// Adds every type with a binary encoding id to the registry.",
              "void register_generated_types(ExtensionRegistry& registry);", "",
              "}  // namespace ua", ""]
    return "\n".join(lines)


def emit_stack_types_source(types):
    lines = ["// Generated by tools/gen_ua_types.py from schema/ua-types.txt; do not edit.",
             '#include "ua/types/generated.hpp"', "",
             '#include "ua/codec/binary_reader.hpp"', '#include "ua/codec/binary_writer.hpp"',
             '#include "ua/codec/builtins_codec.hpp"', '#include "ua/types/extension_registry.hpp"', "",
             "namespace ua {", ""]
    for t in types:
        cname = stack_name(t["name"])
        lines.append(f"void encode(BinaryWriter& w, const {cname}& v) {{")
        if not t["fields"]:
            lines.append("  (void)w; (void)v;")
        for f in t["fields"]:
            lines.append(f"  encode(w, v.{snake(f['name'])});")
        lines += ["}", ""]
        lines.append(f"void decode(BinaryReader& r, {cname}& v) {{")
        if not t["fields"]:
            lines.append("  (void)r; (void)v;")
        for f in t["fields"]:
            lines.append(f"  decode(r, v.{snake(f['name'])});")
        lines += ["}", ""]
    lines.append("void register_generated_types(ExtensionRegistry& registry) {")
    for t in types:
        if t["encoding_id"] is not None:
            lines.append(f"  registry.add<{stack_name(t['name'])}>();")
    lines += ["}", "", "}  // namespace ua", ""]
    return "\n".join(lines)


def emit_stack_status(rows):
    lines = ["// Generated by tools/gen_ua_types.py from schema/status-codes.csv; do not edit.",
             "namespace ua::generated {", "",
             "inline constexpr StatusRow status_rows[] = {"]
    for r in rows:
        lines.append(f"    {{0x{r['code']:08X}u, {cpp_string(r['name'])}}},")
    lines += ["};", "", "}  // namespace ua::generated", ""]
    return "\n".join(lines)


# ---- the server's namespace 0 --------------------------------------------------------------
NS0_CLASSES = {"Object": 1, "Variable": 2, "Method": 4, "ObjectType": 8, "VariableType": 16,
               "ReferenceType": 32, "DataType": 64}


def read_ns0(path):
    rows = []
    seen = set()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            parts = line.split()
            if len(parts) < 5 or parts[0] not in NS0_CLASSES:
                raise SchemaError(f"{where}: expected '<NodeClass> <id> <BrowseName> <parent> <reference type>'")
            try:
                node_id, parent, ref = int(parts[1]), int(parts[3]), int(parts[4])
            except ValueError:
                raise SchemaError(f"{where}: ids are numbers")
            if node_id in seen:
                raise SchemaError(f"{where}: node {node_id} is listed twice")
            if parent != 0 and parent not in seen:
                raise SchemaError(f"{where}: parent {parent} is not listed before its child")
            seen.add(node_id)
            row = {"class": NS0_CLASSES[parts[0]], "id": node_id, "name": parts[2], "parent": parent, "ref": ref,
                   "type": 0, "dt": 0, "rank": -1, "abstract": False, "symmetric": False, "inverse": ""}
            for extra in parts[5:]:
                key, _, value = extra.partition("=")
                if key in ("type", "dt", "rank") and value:
                    row[key] = int(value)
                elif key in ("abstract", "symmetric") and not value:
                    row[key] = True
                elif key == "inverse" and value:
                    row["inverse"] = value
                else:
                    raise SchemaError(f"{where}: unknown key {extra}")
            rows.append(row)
    return rows


def emit_stack_ns0(rows):
    lines = ["// Generated by tools/gen_ua_types.py from schema/ua-ns0.txt; do not edit.",
             "// {node class, id, browse name, parent, reference type, type definition, data type,",
             "//  value rank, abstract, symmetric, inverse name}"]
    for r in rows:
        lines.append(f"    {{{r['class']}, {r['id']}u, {cpp_string(r['name'])}, {r['parent']}u, {r['ref']}u, "
                     f"{r['type']}u, {r['dt']}u, {r['rank']}, {'true' if r['abstract'] else 'false'}, "
                     f"{'true' if r['symmetric'] else 'false'}, {cpp_string(r['inverse'])}}},")
    return "\n".join(lines) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--types", default="schema/ua-types.txt")
    parser.add_argument("--status", default="schema/status-codes.csv")
    parser.add_argument("--ns0", default="schema/ua-ns0.txt")
    parser.add_argument("--emit", required=True, choices=["structure-table", "status-table", "types-json",
                                                          "stack-types-header", "stack-types-source",
                                                          "stack-status", "stack-ns0"])
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        if args.emit == "status-table":
            text = emit_status_table(read_status(args.status))
        elif args.emit == "stack-status":
            text = emit_stack_status(read_status(args.status))
        elif args.emit == "stack-ns0":
            text = emit_stack_ns0(read_ns0(args.ns0))
        else:
            types = read_types(args.types)
            emitters = {"structure-table": emit_structure_table, "types-json": emit_types_json,
                        "stack-types-header": emit_stack_types_header,
                        "stack-types-source": emit_stack_types_source}
            text = emitters[args.emit](types)
    except (SchemaError, OSError, ValueError) as e:
        print(f"gen_ua_types: {e}", file=sys.stderr)
        return 1
    write_if_changed(args.out, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
