"""wpcheck's shards on a real Dask cluster: a scheduler and three workers,
each a process of its own on the loopback address. The merged output of 400
shards is what one local run over the manifest gives, with every worker
alive, with one killed in the middle, and after the driver is stopped and
started again. Every process started here is stopped by its id; every wait
has a bound in time."""

import io
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import time
import zipfile

import pytest

WPCHECK = os.environ["WP_WPCHECK"]
DRIVER = os.environ["WP_SHARDS_DRIVER"]
PYTHON = "/usr/bin/python3"
SHARDS = 400
WAIT_SECONDS = 120


# ---- Fixtures, from their fields ----

def prefix_file(file_type, packets, text=b""):
    """A prefix file: the header, one index block of up to four packets
    (type, data), the packets' data behind the block, then the text."""
    header_size, block_size = 16, 50
    data_at = header_size + block_size
    entries, data = b"", b""
    for packet_type, packet_data in packets:
        entries += struct.pack("<Hii", packet_type, len(packet_data), data_at + len(data))
        data += packet_data
    entries += b"\0" * (40 - len(entries))
    document_offset = data_at + len(data)
    header = b"\xffWPC" + struct.pack("<iBBBBHH", document_offset, 1, file_type, 0, 0, 0, 0)
    block = struct.pack("<HHHi", 0xFFFB, 5, block_size, 0) + entries
    return header + block + data + text


def document(number):
    return prefix_file(10, [(1, b"Summary %d" % number), (6, bytes(8))], b"Dear reader %d\r\n" % number)


def setup_file(number):
    return prefix_file(17, [(20, bytes([number % 256]) * 6)])


def cut_short(number):
    """A document whose one packet claims more bytes than the file holds."""
    whole = bytearray(document(number))
    struct.pack_into("<i", whole, 16 + 10 + 2, 5000)
    return bytes(whole)


def warc(records):
    out = b""
    for uri, payload in records:
        out += (b"WARC/1.0\r\nWARC-Type: resource\r\nWARC-Target-URI: " + uri.encode() +
                b"\r\nContent-Length: %d\r\n\r\n" % len(payload) + payload + b"\r\n\r\n")
    return out


def zipped(members):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members:
            archive.writestr(zipfile.ZipInfo(name, date_time=(1999, 1, 1, 0, 0, 0)), data)
    return buffer.getvalue()


@pytest.fixture(scope="module")
def manifest(tmp_path_factory):
    """400 small web archives and zips of documents, setup files, damaged
    documents and text, and a path that is missing; one a line."""
    folder = tmp_path_factory.mktemp("shards")
    paths = []
    for number in range(SHARDS):
        members = [("LETTERS/L%d.WP" % number, document(number)), ("S%d.SET" % number, setup_file(number)),
                   ("CUT%d.WP" % number, cut_short(number)), ("README%d.TXT" % number, b"plain text\r\n")]
        if number % 2 == 0:
            path = folder / ("site%03d.warc" % number)
            path.write_bytes(warc([("http://example.org/" + name, data) for name, data in members]))
        else:
            path = folder / ("bundle%03d.zip" % number)
            path.write_bytes(zipped(members))
        paths.append(str(path))
    paths.insert(SHARDS // 2, str(folder / "missing.zip"))
    listing = folder / "manifest.txt"
    listing.write_text("".join(path + "\n" for path in paths))
    expected = subprocess.run([WPCHECK, "--files-from", str(listing), "--format", "jsonl", "-z", "-j", "1"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False).stdout
    assert expected.count(b"\n") > 4 * SHARDS
    return listing, expected


# ---- The cluster ----

def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(condition, what):
    deadline = time.monotonic() + WAIT_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError("waited %d s for %s" % (WAIT_SECONDS, what))
        time.sleep(0.05)


def stop(process):
    if process.poll() is None:
        os.kill(process.pid, signal.SIGKILL)
    process.wait(timeout=WAIT_SECONDS)


@pytest.fixture
def cluster(tmp_path):
    """A scheduler and three workers; the workers without nannies, so that
    a worker killed stays dead."""
    port = free_port()
    address = "tcp://127.0.0.1:%d" % port
    logs = open(tmp_path / "cluster.log", "wb")
    processes = [subprocess.Popen([PYTHON, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                   "--port", str(port), "--no-dashboard"], stdout=logs, stderr=logs)]
    try:
        for number in range(3):
            processes.append(subprocess.Popen([PYTHON, "-m", "distributed.cli.dask_worker", address, "--nthreads", "1",
                                               "--no-nanny", "--no-dashboard", "--name", "w%d" % number],
                                              stdout=logs, stderr=logs))
        from dask.distributed import Client
        with Client(address, timeout=WAIT_SECONDS) as client:
            client.wait_for_workers(3, timeout=WAIT_SECONDS)
        yield address, processes[1:]
    finally:
        for process in reversed(processes):
            stop(process)
        logs.close()


def driver(address, listing, output, options=("-z",), program=WPCHECK, output_format="jsonl", shard_size=1):
    """A driver of shards of one line each unless asked, so that there are
    many to stop in the middle of."""
    return subprocess.Popen([PYTHON, DRIVER, "--manifest", str(listing), "--output", str(output), "--scheduler", address,
                             "--wpcheck", str(program), "--format", output_format, "--shard-size", str(shard_size),
                             "--", *options],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def wrapper(folder, body):
    """A program that stands in for wpcheck: the shell's body, with the
    shard's list in $list, then wpcheck itself on that list."""
    path = folder / "wpcheck-wrapper"
    path.write_text("#!/bin/sh\nlist=$(cat)\n%s\nprintf '%%s\\n' \"$list\" | exec %s \"$@\"\n" % (body, WPCHECK))
    path.chmod(0o755)
    return path


def merged_shards(output):
    state = str(output) + ".state"
    if not os.path.exists(state):
        return 0
    with open(state) as lines:
        return max(0, sum(1 for line in lines if line.endswith("\n")) - 1)


def run_until_merged(address, listing, output, count, folder):
    """A driver, running still once count shards are merged: each shard's
    wpcheck slowed a little, so that the run lasts some seconds and its state
    file, brought up to date once a second, says so in the middle of it."""
    run = driver(address, listing, output, program=wrapper(folder, "sleep 0.03"))
    try:
        wait_for(lambda: merged_shards(output) >= count or run.poll() is not None, "%d shards merged" % count)
        assert run.poll() is None, "the run ended before %d shards were merged" % count
    except BaseException:
        stop(run)
        raise
    return run


# The manifest holds a path that is missing: a whole run's status is 2, as
# a local run's is.
MISSING = 2


def finish(process, status=MISSING):
    out, err = process.communicate(timeout=WAIT_SECONDS)
    assert process.returncode == status, err.decode()
    return err.decode()


# ---- Tests ----

def test_the_merged_output_is_one_local_runs(cluster, manifest, tmp_path):
    address, _ = cluster
    listing, expected = manifest
    output = tmp_path / "merged.jsonl"
    message = finish(driver(address, listing, output))
    assert output.read_bytes() == expected
    assert "%d shards merged, 0 of them before this run" % (SHARDS + 1) in message
    # What each shard's wpcheck said is passed on.
    assert "missing.zip: No such file or directory" in message


def test_by_default_a_shard_is_thousands_of_lines(cluster, manifest, tmp_path):
    address, _ = cluster
    listing, expected = manifest
    output = tmp_path / "merged.jsonl"
    message = finish(driver(address, listing, output, shard_size=0))
    assert output.read_bytes() == expected
    assert "1 shards merged, 0 of them before this run" in message


@pytest.mark.parametrize("lines, shards", [(100_000, 32), (260_000, 33)])
def test_the_default_shard_is_a_32nd_of_a_long_manifest_and_at_most_8000_lines(cluster, tmp_path, lines, shards):
    address, _ = cluster
    letter = tmp_path / "LETTER.WP"
    letter.write_bytes(document(1))
    listing = tmp_path / "manifest.txt"
    listing.write_text((str(letter) + "\n") * lines)
    output = tmp_path / "merged.csv"
    message = finish(driver(address, listing, output, options=(), output_format="csv", shard_size=0), status=0)
    assert "%d shards merged, 0 of them before this run" % shards in message
    assert output.read_bytes().count(b"\r\n") == lines + 1


def test_a_worker_killed_mid_run_costs_its_shards_a_run_elsewhere(cluster, manifest, tmp_path):
    address, workers = cluster
    listing, expected = manifest
    output = tmp_path / "merged.jsonl"
    run = run_until_merged(address, listing, output, 40, tmp_path)
    try:
        os.kill(workers[0].pid, signal.SIGKILL)
        workers[0].wait(timeout=WAIT_SECONDS)
        finish(run)
    finally:
        stop(run)
    assert merged_shards(output) == SHARDS + 1
    assert output.read_bytes() == expected


def test_a_driver_started_again_goes_on_from_the_shards_merged(cluster, manifest, tmp_path):
    address, _ = cluster
    listing, expected = manifest
    output = tmp_path / "merged.jsonl"
    stop(run_until_merged(address, listing, output, 60, tmp_path))
    before = merged_shards(output)
    assert 0 < before < SHARDS + 1
    # The same program: another would start over.
    message = finish(driver(address, listing, output, program=tmp_path / "wpcheck-wrapper"))
    assert "%d shards merged, %d of them before this run" % (SHARDS + 1, before) in message
    assert output.read_bytes() == expected


def test_a_run_takes_crlf_lines_cuts_back_what_outlived_its_record_and_starts_over_for_other_options(
        cluster, manifest, tmp_path):
    address, _ = cluster
    listing, expected = manifest
    crlf = tmp_path / "manifest.txt"
    crlf.write_bytes(listing.read_bytes().replace(b"\n", b"\r\n"))
    output = tmp_path / "merged.jsonl"
    finish(driver(address, crlf, output))
    assert output.read_bytes() == expected
    # The last shard's write outlived its line in the state file, and more
    # came behind it: a run started again cuts the output back and merges
    # that shard again.
    state = tmp_path / "merged.jsonl.state"
    lines = state.read_bytes().splitlines(keepends=True)
    state.write_bytes(b"".join(lines[:-1]))
    with open(output, "ab") as more:
        more.write(b"half a record")
    message = finish(driver(address, crlf, output))
    assert "%d shards merged, %d of them before this run" % (SHARDS + 1, SHARDS) in message
    assert output.read_bytes() == expected
    # Other options for wpcheck make other records: nothing merged is kept.
    hashed = subprocess.run([WPCHECK, "--files-from", str(listing), "--format", "jsonl", "-z", "-j", "1", "--hash", "md5"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False).stdout
    message = finish(driver(address, crlf, output, ("-z", "--hash", "md5")))
    assert "%d shards merged, 0 of them before this run" % (SHARDS + 1) in message
    assert output.read_bytes() == hashed


def test_a_torn_state_or_a_short_output_is_refused_and_nothing_is_cut(cluster, manifest, tmp_path):
    address, _ = cluster
    listing, expected = manifest
    output = tmp_path / "merged.jsonl"
    state = tmp_path / "merged.jsonl.state"
    finish(driver(address, listing, output))
    whole = state.read_bytes()
    lines = whole.splitlines(keepends=True)
    # The last line cut short, a line in the middle changed, the output
    # shorter than the state says.
    cases = [
        ("cut short", whole[:-9], expected),
        ("is not whole", b"".join(lines[:5] + [lines[5].replace(b" ", b"  ", 1)] + lines[6:]), expected),
        ("merged.jsonl: it holds", whole, expected[:-100]),
    ]
    for said, torn, held in cases:
        state.write_bytes(torn)
        output.write_bytes(held)
        message = finish(driver(address, listing, output), status=2)
        assert said in message
        assert state.read_bytes() == torn
        assert output.read_bytes() == held


def test_a_second_driver_on_one_output_is_refused(cluster, manifest, tmp_path):
    address, _ = cluster
    listing, expected = manifest
    output = tmp_path / "merged.jsonl"
    slow = wrapper(tmp_path, "sleep 0.05")
    first = driver(address, listing, output, program=slow)
    try:
        wait_for(lambda: merged_shards(output) >= 5 or first.poll() is not None, "5 shards merged")
        assert "another driver is writing it" in finish(driver(address, listing, output), status=2)
        finish(first)
    finally:
        stop(first)
    assert output.read_bytes() == expected


def test_a_shard_whose_wpcheck_is_killed_is_a_record_in_its_place(cluster, manifest, tmp_path):
    address, _ = cluster
    listing, expected = manifest
    output = tmp_path / "merged.jsonl"
    killed = listing.parent / "site010.warc"
    message = finish(driver(address, listing, output, program=wrapper(tmp_path, 'case "$list" in *site010.warc*) '
                                                                               "kill -9 $$;; esac")))
    assert "1 shards failed" in message
    records = [json.loads(line) for line in output.read_bytes().splitlines()]
    alone = [json.loads(line) for line in expected.splitlines()]
    place = next(i for i, record in enumerate(alone) if record["path"].startswith(str(killed)))
    kept = [record for record in alone if not record["path"].startswith(str(killed))]
    assert records[:place] + records[place + 1:] == kept
    assert records[place]["path"] == str(killed)
    assert records[place]["readable"] is False
    assert records[place]["error"] == "wpcheck was ended by signal 9 while it checked shard-000010, which holds this path"


def test_a_manifest_is_split_as_files_from_splits_it(cluster, tmp_path):
    address, _ = cluster
    (tmp_path / "A.SET").write_bytes(setup_file(1))
    (tmp_path / "B.SET").write_bytes(setup_file(2))
    odd = tmp_path / "odd.txt"
    # Empty lines, a CR line end, a NUL inside a line, a lone CR at the end;
    # the paths whole, as the workers have folders of their own.
    odd.write_bytes(b"A.SET\n\n\r\nB.SET\r\nA.SET\0B.SET\nB.SET\r".replace(b"A.SET", bytes(tmp_path / "A.SET"))
                    .replace(b"B.SET", bytes(tmp_path / "B.SET")))
    empty = tmp_path / "empty.txt"
    empty.write_bytes(b"")
    for listing, output_format in ((odd, "jsonl"), (odd, "csv"), (empty, "csv"), (empty, "jsonl")):
        output = tmp_path / ("merged." + output_format)
        alone = subprocess.run([WPCHECK, "--files-from", str(listing), "--format", output_format, "-j", "1"], cwd=tmp_path,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
        run = subprocess.Popen([PYTHON, DRIVER, "--manifest", str(listing), "--output", str(output), "--scheduler", address,
                                "--wpcheck", WPCHECK, "--format", output_format], cwd=tmp_path,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        finish(run, status=alone.returncode)
        assert output.read_bytes() == alone.stdout, (listing, output_format)


def test_the_records_of_a_tagged_shard_name_it(manifest, tmp_path):
    listing, _ = manifest
    output = tmp_path / "tagged.jsonl"
    run = subprocess.run([PYTHON, DRIVER, "--manifest", str(listing), "--output", str(output), "--workers", "2",
                          "--shard-size", "100", "--tag-shards", "--wpcheck", WPCHECK, "--format", "csv"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT_SECONDS, check=False)
    assert run.returncode == MISSING, run.stderr.decode()
    rows = output.read_bytes().split(b"\r\n")
    assert rows[0].endswith(b",shard") and rows[-1] == b""
    shards = sorted({row.rsplit(b",", 1)[1] for row in rows[1:-1]})
    assert shards == [b"shard-%06d" % number for number in range(5)]


if __name__ == "__main__":
    sys.exit(pytest.main([__file__, "-v"]))
