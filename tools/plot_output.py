#!/usr/bin/env python3
"""Plot a tavo output file of a dynamic run: concentration against time at
each print location. Records may span several lines of 70 values; pass the
number of print locations with --nprint when the file holds storage-zone
values too (print option 2), so the two halves are drawn apart."""
import argparse
import sys


def records(path, values_per_record):
    numbers = []
    with open(path) as f:
        for line in f:
            numbers.extend(float(line[i:i + 14]) for i in range(0, len(line.rstrip("\n")), 14))
    n = values_per_record
    return [numbers[k:k + n] for k in range(0, len(numbers) - n + 1, n)]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("file")
    ap.add_argument("--nprint", type=int, help="number of print locations")
    ap.add_argument("--storage", action="store_true", help="records hold storage-zone values too")
    ap.add_argument("--out", help="write the plot to this PNG instead of showing it")
    args = ap.parse_args()
    try:
        import matplotlib
        if args.out:
            matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.exit("plot_output.py needs matplotlib (apt-get install python3-matplotlib)")

    with open(args.file) as f:
        first = f.readline().rstrip("\n")
    per_line = len(first) // 14
    nprint = args.nprint or (per_line - 1) // (2 if args.storage else 1)
    width = 1 + nprint * (2 if args.storage else 1)
    recs = records(args.file, width)
    t = [r[0] for r in recs]
    for g in range(nprint):
        plt.plot(t, [r[1 + g] for r in recs], label=f"location {g + 1}, channel")
        if args.storage:
            plt.plot(t, [r[1 + nprint + g] for r in recs], "--", label=f"location {g + 1}, storage")
    plt.xlabel("time [hr]")
    plt.ylabel("concentration")
    plt.legend()
    if args.out:
        plt.savefig(args.out, dpi=100)
    else:
        plt.show()


if __name__ == "__main__":
    main()
