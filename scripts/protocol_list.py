"""The program's list of protocols, cmake/protocols.cmake, as the scripts read it: one entry a
protocol, its kind and its fields (NAME, SHORT, FOLDER, OPTION, CORE, ENGINE, FRONT_END, FUZZ),
each a list of words.

  python3 scripts/protocol_list.py FIELD...   prints the words of these fields of every protocol
"""
import os
import re
import shlex
import sys

LIST = "cmake/protocols.cmake"
KEYWORDS = ("NAME", "SHORT", "FOLDER", "OPTION", "CORE", "ENGINE", "FRONT_END", "FUZZ")


def read_protocols(root):
    """[(kind, {field: [word...]})] in the list's order; [] when the tree has no list."""
    path = os.path.join(root, LIST)
    if not os.path.isfile(path):
        return []
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    protocols = []
    for m in re.finditer(r"\bkorvel_protocol\s*\(([^)]*)\)", text):
        words = shlex.split(m.group(1))
        fields, key = {}, None
        for word in words[1:]:
            if word in KEYWORDS:
                key = word
                fields.setdefault(key, [])
            elif key:
                fields[key].append(word)
        protocols.append((words[0], fields))
    return protocols


def libraries(fields):
    """A protocol's library folders: those below its engine, its engine, its front end."""
    return fields.get("CORE", []) + fields.get("ENGINE", []) + fields.get("FRONT_END", [])


if __name__ == "__main__":
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    for _, fields in read_protocols(top):
        for name in sys.argv[1:]:
            for word in fields.get(name, []):
                print(word)
