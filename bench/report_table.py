#!/usr/bin/env python3
"""Turns the JSON output of quor_writer_benchmarks into Markdown tables.

    report_table.py RESULTS.json

Writing: per shape and size, nanoseconds per operation of writing, numbering,
text printing and the plain walk; the ratios text/write and write/walk; the
writer's peak extra heap per operation; for the blob, writing against one
memcpy.

Sizes: the text and the bytecode file, each as is, after gzip at level 6 and
after zstd at level 3; the file against the text, plain and compressed alike.

Parsing and reading: nanoseconds per operation of parsing the text and its
speed in MB/s of text, parse/print (below 1 when parsing is the faster), a
full and a lazy read of the file, parse/read and lazy/full.

Growth: for shapes run at several sizes, ns/op at the larger size over ns/op
at the smaller, for each pair of neighbouring sizes and for the smallest
against the largest.

All times are wall-clock times (the median when the benchmarks ran with
repetitions). For the blob, N and "per operation" count bytes.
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
    return results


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


def table(title, header, rows):
    if not rows:
        return
    print(f"### {title}\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()


class Row:
    """The results of one shape at one size."""

    def __init__(self, results, shape, n):
        self.shape, self.n = shape, n
        self.entries = {bench: entry for (s, size, bench), entry in results.items()
                        if s == shape and size == n}

    def ns(self, bench):
        return time_ns(self.entries.get(bench))

    def ns_per_op(self, bench):
        value = self.ns(bench)
        return value / self.n if value is not None else None

    def counter(self, bench, name):
        value = (self.entries.get(bench) or {}).get(name)
        return int(value) if value is not None else None

    def label(self):
        return [self.shape, f"{self.n:,}"]


def writing(rows):
    header = ["shape", "N", "write ns/op", "number ns/op", "print ns/op", "walk ns/op",
              "text/write", "write/walk", "peak heap B/op", "write/memcpy"]
    body = []
    for row in rows:
        write, text, walk = row.ns("BM_Write"), row.ns("BM_PrintText"), row.ns("BM_Walk")
        peak = row.counter("BM_Write", "peak_heap_bytes")
        body.append(row.label() + [
            cell(row.ns_per_op("BM_Write")), cell(row.ns_per_op("BM_Number")),
            cell(row.ns_per_op("BM_PrintText")), cell(row.ns_per_op("BM_Walk")),
            cell(ratio(text, write)), cell(ratio(write, walk)),
            cell(peak / row.n if peak is not None else None, 1),
            cell(ratio(write, row.ns("BM_Memcpy")))])
    table("Writing", header, body)


def sizes(rows):
    header = ["shape", "N", "text bytes", "text gzip-6", "text zstd-3", "file bytes",
              "file gzip-6", "file zstd-3", "file/text", "file/text gzip-6",
              "file/text zstd-3", "file zstd-3/text zstd-3"]
    body = []
    for row in rows:
        text = row.counter("BM_PrintText", "text_bytes")
        text_gzip = row.counter("BM_PrintText", "gzip6_bytes")
        text_zstd = row.counter("BM_PrintText", "zstd3_bytes")
        file = row.counter("BM_Write", "file_bytes")
        file_gzip = row.counter("BM_Write", "gzip6_bytes")
        file_zstd = row.counter("BM_Write", "zstd3_bytes")
        body.append(row.label() + [
            cell(text), cell(text_gzip), cell(text_zstd), cell(file), cell(file_gzip),
            cell(file_zstd), cell(ratio(file, text), 3), cell(ratio(file, text_gzip), 3),
            cell(ratio(file, text_zstd), 3), cell(ratio(file_zstd, text_zstd), 3)])
    table("Sizes", header, body)


def parsing(rows):
    header = ["shape", "N", "parse ns/op", "parse MB/s", "print ns/op", "parse/print",
              "read ns/op", "lazy read ns/op", "parse/read", "lazy/full read"]
    body = []
    for row in rows:
        parse, text, read, lazy = (row.ns(b) for b in ("BM_Parse", "BM_PrintText", "BM_Read",
                                                       "BM_ReadLazy"))
        text_bytes = row.counter("BM_Parse", "text_bytes")
        # Bytes per nanosecond are GB/s; MB/s is a thousand times that.
        speed = ratio(text_bytes, parse)
        body.append(row.label() + [
            cell(row.ns_per_op("BM_Parse")), cell(speed * 1e3 if speed else None, 1),
            cell(row.ns_per_op("BM_PrintText")), cell(ratio(parse, text)),
            cell(row.ns_per_op("BM_Read")), cell(row.ns_per_op("BM_ReadLazy")),
            cell(ratio(parse, read)), cell(ratio(lazy, read), 4)])
    table("Parsing and reading", header, body)


def growth(rows):
    benches = [("write", "BM_Write"), ("number", "BM_Number"), ("print", "BM_PrintText"),
               ("parse", "BM_Parse"), ("read", "BM_Read")]
    header = ["shape", "from N", "to N"] + [name for name, _ in benches]
    body = []
    for shape in dict.fromkeys(row.shape for row in rows):
        runs = [row for row in rows if row.shape == shape]
        pairs = list(zip(runs, runs[1:]))
        if len(runs) > 2:
            pairs.append((runs[0], runs[-1]))
        for small, large in pairs:
            body.append([shape, f"{small.n:,}", f"{large.n:,}"] + [
                cell(ratio(large.ns_per_op(b), small.ns_per_op(b))) for _, b in benches])
    table("Growth", header, body)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: report_table.py RESULTS.json")
    results = load(sys.argv[1])
    keys = sorted({(shape, n) for shape, n, _ in results},
                  key=lambda key: (SHAPE_ORDER.index(key[0]) if key[0] in SHAPE_ORDER
                                   else len(SHAPE_ORDER), key[1]))
    rows = [Row(results, shape, n) for shape, n in keys]
    for section in (writing, sizes, parsing, growth):
        section(rows)


if __name__ == "__main__":
    main()
