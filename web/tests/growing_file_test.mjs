// The page's memory files as a program sees them through the shim: writes
// past the end, holes, a length cut and grown again, the caller's bytes
// never changed, and a file the program makes.
//
//   node growing_file_test.mjs --site DIR
import { join, resolve } from "node:path";
import { test } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";

const site = resolve(process.argv[process.argv.indexOf("--site") + 1]);
const { GrowingDirectory, GrowingFile } = await import(pathToFileURL(join(site, "growing_file.js")).href);
const { wasi } = await import(pathToFileURL(join(site, "vendor/browser_wasi_shim/index.js")).href);

const bytes = (...values) => Uint8Array.from(values);
const open = (file, rights) => file.path_open(0, BigInt(rights), 0);
const writable = (file) => open(file, wasi.RIGHTS_FD_WRITE | wasi.RIGHTS_FD_READ).fd_obj;

test("a file grows as it is written, with zeros where nothing was", () => {
    const file = new GrowingFile(new Uint8Array(0));
    const handle = writable(file);
    handle.fd_pwrite(bytes(1, 2, 3), 0n);
    handle.fd_pwrite(bytes(9), 6n);
    assert.deepEqual(file.bytes(), bytes(1, 2, 3, 0, 0, 0, 9), "a write past the end leaves zeros before it");
    assert.deepEqual(handle.fd_pread(10, 5n).data, bytes(0, 9), "a read stops at the end, not at the end of the room");
    handle.fd_filestat_set_size(2n);
    handle.fd_filestat_set_size(5n);
    assert.deepEqual(file.bytes(), bytes(1, 2, 0, 0, 0), "a length cut and grown again reads zeros, not the old bytes");
    handle.fd_pwrite(bytes(7), 8n);
    assert.deepEqual(file.bytes(), bytes(1, 2, 0, 0, 0, 0, 0, 0, 7), "and so does a write past the grown length");
    const big = new Uint8Array(200000).fill(5);
    handle.fd_pwrite(big, 9n);
    assert.deepEqual([file.bytes().length, file.bytes()[200008], file.bytes()[8]], [200009, 5, 7],
        "a write larger than the room grows it and keeps what was there");
    assert.deepEqual([handle.fd_pread(4, 0n).data.length, handle.fd_pread(10, 200005n).data.length, handle.fd_pread(4, 300000n).data.length],
        [4, 4, 0], "a read stops at the end");
});

test("a caller's file is read and never changed", () => {
    const theirs = bytes(1, 2, 3, 4);
    const file = new GrowingFile(theirs.buffer, { readonly: true });
    assert.notEqual(open(file, wasi.RIGHTS_FD_WRITE).ret, wasi.ERRNO_SUCCESS, "it cannot be opened for writing");
    const handle = open(file, wasi.RIGHTS_FD_READ).fd_obj;
    assert.deepEqual([handle.fd_pwrite(bytes(9), 0n).ret, handle.fd_write(bytes(9)).ret, handle.fd_allocate(0n, 100n),
        handle.fd_filestat_set_size(0n)], [wasi.ERRNO_BADF, wasi.ERRNO_BADF, wasi.ERRNO_BADF, wasi.ERRNO_BADF],
    "nor written, lengthened or cut through a handle to read it");
    assert.deepEqual(theirs, bytes(1, 2, 3, 4));
});

test("a file the program makes grows in its own folder, with the room it was given", () => {
    const folder = new GrowingDirectory(new Map([["sub", new GrowingDirectory(new Map())]]), 1024);
    const made = folder.create_entry_for_path("sub/NEW.DOC", false);
    assert.ok(made.entry instanceof GrowingFile);
    assert.equal(folder.contents.get("sub").contents.get("NEW.DOC"), made.entry);
    assert.deepEqual([made.entry.room.length, made.entry.bytes().length], [1024, 0]);
});
