#!/usr/bin/env python3
"""Times the command-line tool end to end and prints one Markdown table.

    tool_report.py TOOL SHAPE_TEXT WORK_DIR MEGABYTES REPETITIONS

For each IR shape, writes a text of about MEGABYTES MB with SHAPE_TEXT (the
quor_shape_text program) into a fresh folder in WORK_DIR,
then runs, under /usr/bin/time, `quor-bytecode write` (text to bytecode),
`verify` (a full read of that file), `print` (bytecode to text) and `format`
(text to canonical text) of TOOL, each REPETITIONS times, and reports the median
wall time and the largest peak resident memory of each.

The tool reports no phases of its own, so the split is taken from the
commands' differences: printing is print minus verify (both read the file),
parsing is format minus printing (format parses and prints), and numbering
and writing is write minus parsing (each kept between zero and the whole,
where noise would put them outside). Each command starts a process and
builds and tears down a context, so the split carries those costs too.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHAPES = ["flat", "nested", "attrs", "uselists", "blob", "functions"]


def run(argv):
    """Runs argv under /usr/bin/time; returns wall seconds and peak RSS in bytes.

    The wall time is taken here, finer than the hundredths that time prints."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *argv],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"error: {' '.join(argv)} failed:\n{result.stderr}")
    kilobytes = result.stderr.strip().splitlines()[-1]
    return seconds, int(kilobytes) * 1024


def measure(argv, repetitions):
    runs = [run(argv) for _ in range(repetitions)]
    return statistics.median(s for s, _ in runs), max(rss for _, rss in runs)


def cell(value, digits=2):
    return "—" if value is None else f"{value:,.{digits}f}"


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: tool_report.py TOOL SHAPE_TEXT WORK_DIR MEGABYTES REPETITIONS")
    tool, shape_text, work_dir = sys.argv[1:4]
    megabytes, repetitions = int(sys.argv[4]), int(sys.argv[5])
    header = ["shape", "text MB", "write s", "verify s", "print s", "format s", "parse s",
              "number+write s", "print IR s", "parse share of write", "parse MB/s",
              "write peak MB", "write peak/text", "print peak/text", "format peak/text"]
    rows = []
    # The files go to WORK_DIR, on disk: a temporary directory in memory
    # would count against the memory being measured.
    work = tempfile.mkdtemp(prefix="tool-report-", dir=work_dir)
    try:
        for shape in SHAPES:
            text = os.path.join(work, f"{shape}.quor")
            bytecode = os.path.join(work, f"{shape}.qbc")
            subprocess.run([shape_text, shape, str(megabytes), text], check=True,
                           stdout=subprocess.DEVNULL)
            size = os.path.getsize(text)
            print(f"{shape}: {size / 1e6:.1f} MB of text", file=sys.stderr)
            write, write_rss = measure([tool, "write", text, "-o", bytecode], repetitions)
            verify, _ = measure([tool, "verify", bytecode], repetitions)
            printed, print_rss = measure([tool, "print", bytecode, "-o", os.devnull],
                                         repetitions)
            formatted, format_rss = measure([tool, "format", text, "-o", os.devnull],
                                            repetitions)
            print_ir = max(printed - verify, 0.0)
            parse = min(max(formatted - print_ir, 0.0), write)
            number_write = write - parse
            rows.append([shape, cell(size / 1e6, 1), cell(write), cell(verify), cell(printed),
                         cell(formatted), cell(parse), cell(number_write), cell(print_ir),
                         cell(100 * parse / write, 0) + "%" if write else "—",
                         cell(size / 1e6 / parse, 1) if parse else "—",
                         cell(write_rss / 1e6, 0), cell(write_rss / size),
                         cell(print_rss / size), cell(format_rss / size)])
            for path in (text, bytecode):
                os.remove(path)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
