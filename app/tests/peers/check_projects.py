"""Loads written project files with PyYAML (libyaml-backed where available) and compares each
with the model it was written from, given as JSON beside it.

usage: check_projects.py DIR N   (DIR holds p<i>.korv.yaml and p<i>.json for i < N)
       check_projects.py --demo FILE
"""
import json
import math
import sys

import yaml

Loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)


def fail(msg):
    print(msg)
    sys.exit(1)


def check_str(where, v):
    if type(v) is not str:
        fail(f"{where}: {v!r} is {type(v).__name__}, not str")


def normalise(doc, where):
    if not isinstance(doc, dict):
        fail(f"{where}: not a mapping")
    if doc.get("version") != 1 or type(doc.get("version")) is not int:
        fail(f"{where}: version {doc.get('version')!r}")
    check_str(f"{where} name", doc["name"])
    out = {"name": doc["name"], "sites": [], "tags": [], "pairs": []}
    for s in doc.get("sites") or []:
        for k in ("id", "name"):
            check_str(f"{where} site {k}", s[k])
        out["sites"].append({"id": s["id"], "name": s["name"]})
    for t in doc.get("tags") or []:
        for k in ("id", "label", "connection", "topic", "node", "eu", "metric", "path"):
            if k in t:
                check_str(f"{where} tag {k}", t[k])
        tag = {"id": t["id"], "label": t.get("label", t["id"]), "connection": t["connection"], "eu": t.get("eu", "")}
        for k in ("unit", "reg"):
            if k in t:
                if type(t[k]) is not int:
                    fail(f"{where}: {k} {t[k]!r}")
                tag[k] = t[k]
        for k in ("node", "topic", "metric", "path"):
            if k in t:
                tag[k] = t[k]
        out["tags"].append(tag)
    for p in doc.get("pairs") or []:
        for k in ("id", "label", "source", "published", "via"):
            if k in p:
                check_str(f"{where} pair {k}", p[k])
        tol = p.get("tolerance")
        if tol is not None and type(tol) not in (int, float):
            fail(f"{where}: tolerance {tol!r}")
        out["pairs"].append({"id": p["id"], "label": p.get("label", p["id"]), "source": p["source"],
                             "published": p["published"], "via": p.get("via", ""),
                             "tolerance": None if tol is None else float(tol)})
    return out


def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return a is not None and b is not None and float(a) == float(b) and not math.isnan(float(a))
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def main():
    if sys.argv[1] == "--demo":
        with open(sys.argv[2], encoding="utf-8") as f:
            data = normalise(yaml.load(f, Loader=Loader), sys.argv[2])
        counts = (len(data["sites"]), len(data["tags"]), len(data["pairs"]))
        if counts != (5, 12, 5):
            fail(f"demo counts {counts}")
        for t in data["tags"]:
            for k in ("id", "label", "connection", "topic", "node", "eu"):
                if k in t:
                    check_str(f"demo tag {k}", t[k])
        for p in data["pairs"]:
            check_str("demo pair via", p["via"])
        print("ok")
        return
    folder, n = sys.argv[1], int(sys.argv[2])
    for i in range(n):
        with open(f"{folder}/p{i}.korv.yaml", encoding="utf-8") as f:
            got = normalise(yaml.load(f, Loader=Loader), f"p{i}")
        with open(f"{folder}/p{i}.json", encoding="utf-8") as f:
            want = json.load(f)
        want.pop("version", None)
        if not same(got, want):
            fail(f"p{i}: PyYAML reads\n{got}\nbut the model is\n{want}")
    print(f"ok {n}")


main()
