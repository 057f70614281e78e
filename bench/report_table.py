#!/usr/bin/env python3
"""Turns the JSON output of quor_writer_benchmarks into one Markdown table.

    report_table.py RESULTS.json

Per shape and size: nanoseconds per operation of writing, numbering, text
printing and the plain walk; the ratios text/write and write/walk; the file
size, also against the text and the gzip -6 text; the writer's peak extra
heap per operation; for the blob the ratio of writing to one memcpy; then
nanoseconds per operation of a full read and of parsing the text, their
ratio, and where a lazy read ran, its time against the full read. For the
blob, N and "per operation" count bytes.
"""

import json
import re
import sys

NAME = re.compile(r"^(BM_\w+)/([a-z]+)/(\d+)$")
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
SHAPE_ORDER = ["flat", "nested", "attrs", "uselists", "blob", "functions"]


def load(path):
    with open(path) as f:
        data = json.load(f)
    results = {}
    for entry in data.get("benchmarks", []):
        name = entry.get("run_name", entry["name"])
        match = NAME.match(name)
        if not match:
            continue
        # With repetitions, the median stands for the run.
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        key = (match.group(2), int(match.group(3)), match.group(1))
        if key in results and entry.get("run_type") != "aggregate":
            continue
        results[key] = entry
    return data.get("context", {}), results


def time_ns(entry):
    if entry is None or entry.get("error_occurred"):
        return None
    return entry["real_time"] * TO_NS[entry.get("time_unit", "ns")]


def ratio(a, b):
    return a / b if a is not None and b else None


def cell(value, digits=2):
    if value is None:
        return "—"
    if isinstance(value, int):
        return f"{value:,}"
    return f"{value:,.{digits}f}"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: report_table.py RESULTS.json")
    _, results = load(sys.argv[1])
    rows = sorted({(shape, n) for shape, n, _ in results},
                  key=lambda row: (SHAPE_ORDER.index(row[0]) if row[0] in SHAPE_ORDER
                                   else len(SHAPE_ORDER), row[1]))
    header = ["shape", "N", "write ns/op", "number ns/op", "text ns/op", "walk ns/op",
              "text/write", "write/walk", "file bytes", "file/text", "file/gzip-6",
              "peak heap B/op", "write/memcpy", "read ns/op", "parse ns/op", "parse/read",
              "lazy/full read"]
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|")
    for shape, n in rows:
        get = lambda bench: results.get((shape, n, bench))
        write, number, text, walk, copy, read, parse, lazy = (
            time_ns(get(b)) for b in ("BM_Write", "BM_Number", "BM_PrintText", "BM_Walk",
                                      "BM_Memcpy", "BM_Read", "BM_Parse", "BM_ReadLazy"))
        write_entry = get("BM_Write") or {}
        text_entry = get("BM_PrintText") or {}
        file_bytes = write_entry.get("file_bytes")
        text_bytes = text_entry.get("text_bytes")
        gzip_bytes = text_entry.get("gzip6_bytes")
        peak_heap = write_entry.get("peak_heap_bytes")
        per_op = lambda value: value / n if value is not None else None
        print("| " + " | ".join([
            shape, f"{n:,}",
            cell(per_op(write)), cell(per_op(number)), cell(per_op(text)), cell(per_op(walk)),
            cell(ratio(text, write)), cell(ratio(write, walk)),
            cell(int(file_bytes) if file_bytes is not None else None),
            cell(ratio(file_bytes, text_bytes), 3), cell(ratio(file_bytes, gzip_bytes), 3),
            cell(per_op(peak_heap), 1), cell(ratio(write, copy)),
            cell(per_op(read)), cell(per_op(parse)), cell(ratio(parse, read)),
            cell(ratio(lazy, read), 4),
        ]) + " |")


if __name__ == "__main__":
    main()
