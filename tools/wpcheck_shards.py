#!/usr/bin/python3
"""Runs wpcheck over a manifest on a Dask cluster, shard by shard.

The manifest holds one path a line (files, or containers such as WARC or zip
files). It is cut into shards of consecutive lines; each shard is one task,
wpcheck reading its paths from standard input on one of the cluster's
workers. The shards' records are merged in the manifest's order into one
output, byte for byte what one local run over the whole manifest gives.

A worker that dies costs its shards a run on another worker: a shard's
output is taken once, whole, or not at all. A shard whose wpcheck is killed
(by the kernel for its memory, say) has a record for each of its paths that
says so, in its place, and the run goes on. The driver ends with the worst
status of its shards, as one wpcheck would: 2, then 1, then 0. A driver stopped and started again with the same arguments goes
on from the shards already merged, which a small state file beside the
output records, each of its lines with its own checksum: a state file torn
or an output shorter than it says is refused, and nothing is cut. One driver
at a time writes an output; a second is refused.

    wpcheck_shards.py --manifest paths.txt --output records.jsonl \\
        [--scheduler tcp://HOST:PORT | --workers N] [--shard-size K] \\
        [--wpcheck PATH] [--format jsonl|csv] [--tag-shards] [-- WPCHECK-OPTIONS]
"""

import argparse
import csv
import fcntl
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# A merged shard's line in the state file: its number, the output's length
# once it was written, its wpcheck's status, and a checksum of the three.
STATE_VERSION = 3


# Lines a shard by default, from the manifest's length: about
# AUTO_SHARDS shards, none of fewer than AUTO_SHARD_LEAST lines or more
# than AUTO_SHARD_MOST. A shard's own cost (a task, a wpcheck started, its
# output merged) is a few milliseconds, which a few thousand small files
# pay for many times over; the cap keeps what the driver holds of the
# shards in flight (2.5 KB a small file's JSON record) well within
# 256 MiB for a few workers, and the count keeps them all busy to the end.
AUTO_SHARDS = 32
AUTO_SHARD_LEAST = 2000
AUTO_SHARD_MOST = 8000
# Shards in flight a worker: one running, one waiting, so that no worker
# idles while the driver merges, and the driver holds few outputs.
IN_FLIGHT_A_WORKER = 2
# The state file is brought up to date this often at the most.
SYNC_SECONDS = 1.0


class Refused(Exception):
    """A run that cannot go on safely, and why."""


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="wpcheck over a manifest, shard by shard, on a Dask cluster")
    parser.add_argument("--manifest", required=True, help="one path a line")
    parser.add_argument("--output", required=True, help="the merged records")
    parser.add_argument("--scheduler", help="tcp://HOST:PORT of a running scheduler; without it a local cluster")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (default: one a processor)")
    parser.add_argument("--shard-size", type=int, default=0,
                        help="manifest lines a shard (default: a %dth of the manifest, %d to %d lines)" %
                        (AUTO_SHARDS, AUTO_SHARD_LEAST, AUTO_SHARD_MOST))
    parser.add_argument("--wpcheck", default="wpcheck", help="the program, as each worker finds it")
    parser.add_argument("--format", choices=["jsonl", "csv"], default="jsonl")
    parser.add_argument("--tag-shards", action="store_true",
                        help="write each shard's number into its records (wpcheck --shard-id)")
    parser.add_argument("--threads-per-shard", type=int, default=1, help="wpcheck -j for each shard (default: 1)")
    parser.add_argument("wpcheck_options", nargs="*", help="after --: options for every run of wpcheck, such as -z")
    return parser.parse_args(argv)


def manifest_lines(path):
    """The manifest's lines as wpcheck --files-from takes them, one at a
    time: a line's last CR is wpcheck's to take off, and so is a NUL inside
    one to refuse; lines that name nothing are left out here."""
    with open(path, "rb") as manifest:
        for line in manifest:
            line = line[:-1] if line.endswith(b"\n") else line
            if line not in (b"", b"\r"):
                yield line


def manifest_digest(path):
    """The manifest's digest and how many lines it has, read a piece at a
    time."""
    digest, lines, last = hashlib.sha256(), 0, b"\n"
    with open(path, "rb") as manifest:
        for piece in iter(lambda: manifest.read(1 << 20), b""):
            digest.update(piece)
            lines += piece.count(b"\n")
            last = piece[-1:]
    return digest, lines + (last != b"\n")


def auto_shard_size(lines):
    """The default shard's lines for a manifest of so many."""
    return max(AUTO_SHARD_LEAST, min(AUTO_SHARD_MOST, -(-lines // AUTO_SHARDS)))


def shards_of(path, size, first):
    """The manifest's shards from the one numbered first on, each its lines
    as one piece of bytes, which a task carries as it is; a manifest of none
    is one shard of none, as an empty local run still writes CSV's header."""
    piece, number, any_line = [], 0, False
    for line in manifest_lines(path):
        any_line = True
        piece.append(line + b"\n")
        if len(piece) == size:
            if number >= first:
                yield number, b"".join(piece)
            piece, number = [], number + 1
    if piece or not any_line:
        if number >= first:
            yield number, b"".join(piece)


def shard_name(number):
    return "shard-%06d" % number


def csv_field(text, safe):
    """A field as wpcheck writes it: quoted where it holds what CSV parts
    fields or rows with, or (safe) where a spreadsheet would run it."""
    formula = safe and text[:1] in ("=", "+", "-", "@", "\t") and not (
        text.startswith("-") and len(text) > 1 and text[1:].isdigit())
    if not formula and not any(c in text for c in ',"\r\n'):
        return text
    return '"' + ("'" if formula else "") + text.replace('"', '""') + '"'


def failed_records(program, options, given, reason):
    """A record for each path of a shard whose wpcheck gave no output to
    trust, as wpcheck writes one for a path it could not read: its own
    record of a path that is missing, with the path and the reason put in."""
    with tempfile.TemporaryDirectory() as folder:
        missing = os.path.join(folder, "missing")
        template = subprocess.run([program, missing] + options, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, check=False).stdout.decode("utf-8", "replace")
    paths = [line[:-1] if line.endswith(b"\r") else line for line in given.split(b"\n") if line not in (b"", b"\r")]
    names = [path.decode("utf-8", "replace") for path in paths]
    if "--format" in options and options[options.index("--format") + 1] == "csv":
        head, row = template.split("\r\n")[:2]
        columns = next(csv.reader([head]))
        fields = next(csv.reader([row]))
        out = head + "\r\n"
        for name in names:
            fields[columns.index("path")], fields[columns.index("error")] = name, reason
            out += ",".join(csv_field(field, "--safe-csv" in options) for field in fields) + "\r\n"
        return out.encode()
    record = json.loads(template.splitlines()[0])
    out = ""
    for name in names:
        record["path"], record["error"] = name, reason
        out += json.dumps(record, ensure_ascii=False, separators=(",", ":")) + "\n"
    return out.encode()


def run_shard(number, given, program, options):
    """One shard's records: wpcheck over its lines, given on standard input
    as the manifest has them. Runs on a worker. Gives the shard's number,
    its records, its status (0, 1 or 2, as wpcheck's), what wpcheck said on
    standard error, and why the shard failed, or None."""
    command = [program, "--files-from", "-"] + options
    run = subprocess.run(command, input=given, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    # 0: sound; 1: some file has damage; 2: some path could not be read,
    # which its record says. Anything else is no output to trust: each of
    # the shard's paths could not be read.
    if run.returncode in (0, 1, 2):
        return number, run.stdout, run.returncode, run.stderr, None
    ended = ("was ended by signal %d" % -run.returncode if run.returncode < 0
             else "ended with status %d" % run.returncode)
    reason = "wpcheck %s while it checked %s, which holds this path" % (ended, shard_name(number))
    return number, failed_records(program, options, given, reason), 2, run.stderr, reason


def program_digest(program):
    """The program the workers run, where the driver can read it too: other
    code makes other records."""
    found = program if os.sep in program else shutil.which(program)
    try:
        with open(found, "rb") as binary:
            return hashlib.sha256(binary.read()).hexdigest()
    except (OSError, TypeError):
        return "unread"


def run_digest(manifest, size, arguments):
    """What the run's records depend on: the manifest, the shards' size,
    the options and the program."""
    manifest.update(json.dumps([size, arguments.format, arguments.tag_shards, arguments.wpcheck_options,
                                arguments.wpcheck, program_digest(arguments.wpcheck)]).encode())
    return manifest.hexdigest()


def state_line(number, length, status, digest):
    """A merged shard's line: its number, the output's length after it, its
    status, and a checksum of them and of the run, so that a line cut short
    or changed is known for one."""
    check = hashlib.sha256(("%d %d %d %s" % (number, length, status, digest)).encode()).hexdigest()[:16]
    return "%d %d %d %s\n" % (number, length, status, check)


def load_state(state_path, output, output_path, digest):
    """The shards merged already, the output's length after them and their
    worst status, from a state file of this run's arguments; (0, 0, 0)
    where there is none. The output is cut back to that length, in case a
    write outlived its line. A state file that is torn, or an output
    shorter than it says, is refused before anything is changed."""
    if not os.path.exists(state_path):
        return 0, 0, 0
    merged, length, worst = 0, 0, 0
    with open(state_path, "rb") as state:
        head = state.readline()
        if head.decode("ascii", "replace").split() != ["wpcheck-shards", str(STATE_VERSION), digest]:
            return 0, 0, 0
        for number, line in enumerate(state):
            shown = line.rstrip(b"\n").decode("ascii", "replace")
            if not line.endswith(b"\n"):
                raise Refused("%s: its last line is cut short (%r); the output and the state file are left as they "
                              "are. Remove that line to go on from the shards before it" % (state_path, shown))
            fields = shown.split()
            if (len(fields) != 4 or not fields[1].isdigit() or fields[2] not in ("0", "1", "2") or
                    line != state_line(number, int(fields[1]), int(fields[2]), digest).encode()):
                raise Refused("%s: line %d is not whole (%r); the output and the state file are left as they are. "
                              "Remove that line and those after it to go on from the shards before it, or both "
                              "files to start over" % (state_path, number + 2, shown))
            merged, length, worst = number + 1, int(fields[1]), max(worst, int(fields[2]))
    held = os.fstat(output.fileno()).st_size
    if held < length:
        raise Refused("%s: it holds %d bytes, fewer than the %d its state file says %d shards were merged into; "
                      "nothing is changed. Remove both files to start over" % (output_path, held, length, merged))
    output.truncate(length)
    return merged, length, worst


def without_head(records, output_format):
    """A CSV shard's rows without the header row, which the output has once."""
    if output_format != "csv":
        return records
    end = records.find(b"\r\n")
    return b"" if end < 0 else records[end + 2:]


def main(argv):
    arguments = parse_arguments(argv)
    try:
        return drive(arguments)
    except Refused as refusal:
        sys.stderr.write("wpcheck_shards: %s\n" % refusal)
        return 2


def drive(arguments):
    digest, lines = manifest_digest(arguments.manifest)
    size = arguments.shard_size if arguments.shard_size > 0 else auto_shard_size(lines)
    digest = run_digest(digest, size, arguments)
    state_path = arguments.output + ".state"
    # The output is held locked for the whole run: one driver writes it.
    output = os.fdopen(os.open(arguments.output, os.O_RDWR | os.O_CREAT, 0o666), "r+b")
    try:
        fcntl.flock(output.fileno(), fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        output.close()
        raise Refused("%s: another driver is writing it" % arguments.output)
    try:
        return merge(arguments, size, digest, state_path, output)
    finally:
        output.close()


def merge(arguments, size, digest, state_path, output):
    merged, length, worst = load_state(state_path, output, arguments.output, digest)
    resumed = merged
    options = ["--format", arguments.format, "-j", str(arguments.threads_per_shard)] + arguments.wpcheck_options

    import dask
    from dask.distributed import Client, LocalCluster, as_completed

    # Dask sends, with every task, the source of the code that submitted it
    # (for its dashboard), read from this file each time: a tenth of a
    # second a hundred shards, for nothing here.
    ignored = dask.config.get("distributed.diagnostics.computations.ignore-modules", [])
    dask.config.set({"distributed.diagnostics.computations.ignore-modules": list(ignored) + ["__main__", "wpcheck_shards"]})
    cluster = None
    if arguments.scheduler:
        client = Client(arguments.scheduler)
    else:
        cluster = LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    failed = []
    try:
        if merged == 0:
            output.truncate(0)
            with open(state_path, "w", encoding="ascii") as state:
                state.write("wpcheck-shards %d %s\n" % (STATE_VERSION, digest))
        workers = max(1, len(client.scheduler_info().get("workers", {})))
        pending = shards_of(arguments.manifest, size, merged)

        def submit():
            """The next shard on its way, if any is left."""
            shard = next(pending, None)
            if shard is None:
                return None
            number, given = shard
            shard_options = options + (["--shard-id", shard_name(number)] if arguments.tag_shards else [])
            return client.submit(run_shard, number, given, arguments.wpcheck, shard_options,
                                 key=shard_name(number) + "-" + digest[:16], pure=False, retries=3)

        # A few shards a worker in flight, and no more: the driver holds
        # at most their outputs, whatever the manifest's length.
        started = [future for future in (submit() for _ in range(IN_FLIGHT_A_WORKER * workers)) if future is not None]
        running = as_completed(started)
        waiting = {}
        output.seek(length)
        # Lines of shards written and not yet on the disk: they go into the
        # state file once the output's bytes are, a second at a time at the
        # most, and at the end, so that a run of many quick shards does not
        # wait on the disk for each.
        lines = []
        synced = time.monotonic()

        def sync(state):
            nonlocal synced
            if lines:
                output.flush()
                os.fsync(output.fileno())
                state.write("".join(lines))
                state.flush()
                os.fsync(state.fileno())
                lines.clear()
            synced = time.monotonic()

        with open(state_path, "a", encoding="ascii") as state:
            for future in running:
                number, records, status, said, reason = future.result()
                future.release()
                more = submit()
                if more is not None:
                    running.add(more)
                if reason is not None:
                    failed.append(number)
                    sys.stderr.write("wpcheck_shards: %s: %s\n" % (shard_name(number), reason))
                waiting[number] = (records, status, said)
                # In the manifest's order: each shard goes out once its
                # turn comes; the shards written are on the disk before the
                # state file says they are merged.
                while merged in waiting:
                    records, status, said = waiting.pop(merged)
                    # What each shard's wpcheck said, in the manifest's order;
                    # the worst status is the run's: 2, then 1, then 0.
                    sys.stderr.buffer.write(said)
                    sys.stderr.flush()
                    worst = max(worst, status)
                    if merged > 0:
                        records = without_head(records, arguments.format)
                    output.write(records)
                    length += len(records)
                    lines.append(state_line(merged, length, status, digest))
                    merged += 1
                if time.monotonic() - synced >= SYNC_SECONDS:
                    sync(state)
            sync(state)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    sys.stderr.write("wpcheck_shards: %d shards merged, %d of them before this run\n" % (merged, resumed))
    if failed:
        sys.stderr.write("wpcheck_shards: %d shards failed, each path's record says so\n" % len(failed))
    return worst


if __name__ == "__main__":
    status = main(sys.argv[1:])
    # Everything is written and closed: the interpreter's own teardown of
    # Dask's modules would add some 30 ms to every run for nothing.
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status)
