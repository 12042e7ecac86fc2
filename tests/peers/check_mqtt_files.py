#!/usr/bin/python3
"""Reads the MQTT front end's files with outside readers and prints what they read as
canonical JSON (sorted keys, no blanks), one document per line.

  check_mqtt_files.py connections FILE   json.load; then the key list of each connection
  check_mqtt_files.py map FILE           yaml.safe_load; broker, group and entries
  check_mqtt_files.py entry FILE         json.load of one exchange entry; its keys, in order
"""
import json
import sys

import yaml


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def connections(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    print(canonical(doc))
    print(canonical([list(c) for c in doc["connections"]]))


def topic_map(path):
    with open(path, encoding="utf-8") as f:
        doc = yaml.safe_load(f)
    sparkplug = doc.get("sparkplug") or {}
    group = sparkplug.get("group")
    entries = []
    for e in doc.get("entries") or []:
        entry = {"topic": e["topic"], "tag": e["tag"], "unit": e.get("unit", "")}
        for key in ("metric", "path"):
            if key in e:
                entry[key] = "" if e[key] is None else e[key]
        entries.append(entry)
    print(canonical({"broker": doc.get("broker") or "", "group": group, "entries": entries}))


def entry(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    print(canonical({"keys": list(doc), "sorted": list(doc) == sorted(doc)}))


def main():
    mode, path = sys.argv[1], sys.argv[2]
    {"connections": connections, "map": topic_map, "entry": entry}[mode](path)


if __name__ == "__main__":
    main()
