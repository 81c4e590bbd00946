#!/usr/bin/python3
"""Runs wpcheck over a manifest on a Dask cluster, shard by shard.

The manifest holds one path a line (files, or containers such as WARC or zip
files). It is cut into shards of consecutive lines; each shard is one task,
wpcheck reading its paths from standard input on one of the cluster's
workers. The shards' records are merged in the manifest's order into one
output, byte for byte what one local run over the whole manifest gives.

A worker that dies costs its shards a run on another worker: a shard's
output is taken once, whole, or not at all. A driver stopped and started
again with the same arguments goes on from the shards already merged, which
a small state file beside the output records.

    wpcheck_shards.py --manifest paths.txt --output records.jsonl \\
        [--scheduler tcp://HOST:PORT | --workers N] [--shard-size K] \\
        [--wpcheck PATH] [--format jsonl|csv] [--tag-shards] [-- WPCHECK-OPTIONS]
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys

# A merged shard's line in the state file: its number, and the output's
# length once it was written.
STATE_VERSION = 1


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="wpcheck over a manifest, shard by shard, on a Dask cluster")
    parser.add_argument("--manifest", required=True, help="one path a line")
    parser.add_argument("--output", required=True, help="the merged records")
    parser.add_argument("--scheduler", help="tcp://HOST:PORT of a running scheduler; without it a local cluster")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (default: one a processor)")
    parser.add_argument("--shard-size", type=int, default=1, help="manifest lines a shard (default: 1)")
    parser.add_argument("--wpcheck", default="wpcheck", help="the program, as each worker finds it")
    parser.add_argument("--format", choices=["jsonl", "csv"], default="jsonl")
    parser.add_argument("--tag-shards", action="store_true",
                        help="write each shard's number into its records (wpcheck --shard-id)")
    parser.add_argument("--threads-per-shard", type=int, default=1, help="wpcheck -j for each shard (default: 1)")
    parser.add_argument("wpcheck_options", nargs="*", help="after --: options for every run of wpcheck, such as -z")
    return parser.parse_args(argv)


def read_manifest(path):
    """The manifest's bytes, and its paths: one a line, a line's CR taken off."""
    with open(path, "rb") as manifest:
        text = manifest.read()
    lines = text.replace(b"\r\n", b"\n").split(b"\n")
    return text, [line for line in lines if line]


def shard_name(number):
    return "shard-%06d" % number


def run_shard(number, given, program, options):
    """One shard's records: wpcheck over its paths, given NUL-ended on
    standard input so that any name passes. Runs on a worker."""
    command = [program, "--files-from", "-", "-0"] + options
    run = subprocess.run(command, input=given, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    # 0: sound; 1: some file has damage; 2: some path could not be read,
    # which its record says. Anything else is no output to trust.
    if run.returncode not in (0, 1, 2):
        raise RuntimeError("%s: wpcheck ended with %d: %s" % (shard_name(number), run.returncode,
                                                             run.stderr.decode("utf-8", "replace")))
    return number, run.stdout


def manifest_digest(text, arguments):
    digest = hashlib.sha256(text)
    digest.update(json.dumps([arguments.shard_size, arguments.format, arguments.tag_shards,
                              arguments.wpcheck_options]).encode())
    return digest.hexdigest()


def load_state(state_path, output_path, digest):
    """The shards merged already and the output's length after them; the
    output is cut back to that length, in case a write outlived its record."""
    if not os.path.exists(state_path) or not os.path.exists(output_path):
        return 0, 0
    merged, length = 0, 0
    with open(state_path, "r", encoding="ascii") as state:
        head = state.readline().split()
        if head != ["wpcheck-shards", str(STATE_VERSION), digest]:
            return 0, 0
        for line in state:
            fields = line.split()
            if len(fields) != 2 or int(fields[0]) != merged:
                break  # a line cut short by a stop
            merged, length = merged + 1, int(fields[1])
    with open(output_path, "r+b") as output:
        output.truncate(length)
    return merged, length


def without_head(records, output_format):
    """A CSV shard's rows without the header row, which the output has once."""
    if output_format != "csv":
        return records
    end = records.find(b"\r\n")
    return b"" if end < 0 else records[end + 2:]


def main(argv):
    arguments = parse_arguments(argv)
    text, paths = read_manifest(arguments.manifest)
    size = max(1, arguments.shard_size)
    # Each shard's paths as one piece of bytes, which a task carries as it is.
    shards = [b"\0".join(paths[i:i + size]) + b"\0" for i in range(0, len(paths), size)]
    digest = manifest_digest(text, arguments)
    state_path = arguments.output + ".state"
    merged, length = load_state(state_path, arguments.output, digest)
    resumed = merged
    options = ["--format", arguments.format, "-j", str(arguments.threads_per_shard)] + arguments.wpcheck_options

    from dask.distributed import Client, LocalCluster, as_completed

    cluster = None
    if arguments.scheduler:
        client = Client(arguments.scheduler)
    else:
        cluster = LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        if merged == 0:
            with open(state_path, "w", encoding="ascii") as state:
                state.write("wpcheck-shards %d %s\n" % (STATE_VERSION, digest))
            with open(arguments.output, "wb"):
                pass
        futures = []
        for number in range(merged, len(shards)):
            shard_options = options + (["--shard-id", shard_name(number)] if arguments.tag_shards else [])
            futures.append(client.submit(run_shard, number, shards[number], arguments.wpcheck, shard_options,
                                         key=shard_name(number) + "-" + digest[:16], pure=False, retries=3))
        waiting = {}
        with open(arguments.output, "ab") as output, open(state_path, "a", encoding="ascii") as state:
            for future in as_completed(futures):
                number, records = future.result()
                waiting[number] = records
                future.release()
                # In the manifest's order: each shard goes out once its
                # turn comes; the shards written are on the disk before the
                # state file says they are merged.
                lines = []
                while merged in waiting:
                    records = waiting.pop(merged)
                    if merged > 0:
                        records = without_head(records, arguments.format)
                    output.write(records)
                    length += len(records)
                    lines.append("%d %d\n" % (merged, length))
                    merged += 1
                if lines:
                    output.flush()
                    os.fsync(output.fileno())
                    state.write("".join(lines))
                    state.flush()
                    os.fsync(state.fileno())
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    sys.stderr.write("wpcheck_shards: %d shards merged, %d of them before this run\n" % (merged, resumed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
