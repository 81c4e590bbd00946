// The page's memory files as a program sees them through the shim: writes
// past the end, holes, a length cut and grown again, the caller's bytes
// never changed, and a file the program makes.
//
//   node growing_file_test.mjs --site DIR
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const site = resolve(process.argv[process.argv.indexOf("--site") + 1]);
const { GrowingDirectory, GrowingFile } = await import(pathToFileURL(join(site, "growing_file.js")).href);
const { wasi } = await import(pathToFileURL(join(site, "vendor/browser_wasi_shim/index.js")).href);

let failures = 0;
function expect(condition, what) {
    console.log(`${condition ? "ok" : "not ok"} - ${what}`);
    if (!condition) failures += 1;
}
const bytes = (...values) => Uint8Array.from(values);
const same = (a, b) => a.length === b.length && a.every((value, i) => value === b[i]);
const writable = (file) => file.path_open(0, BigInt(wasi.RIGHTS_FD_WRITE | wasi.RIGHTS_FD_READ), 0).fd_obj;

{
    const file = new GrowingFile(new Uint8Array(0));
    const open = writable(file);
    open.fd_pwrite(bytes(1, 2, 3), 0n);
    open.fd_pwrite(bytes(9), 6n);
    expect(same(file.bytes(), bytes(1, 2, 3, 0, 0, 0, 9)), "a write past the end leaves zeros before it");
    open.fd_filestat_set_size(2n);
    open.fd_filestat_set_size(5n);
    expect(same(file.bytes(), bytes(1, 2, 0, 0, 0)), "a length cut and grown again reads zeros, not the old bytes");
    open.fd_pwrite(bytes(7), 8n);
    expect(same(file.bytes(), bytes(1, 2, 0, 0, 0, 0, 0, 0, 7)), "and so does a write past the grown length");
    const big = new Uint8Array(200000).fill(5);
    open.fd_pwrite(big, 9n);
    expect(file.bytes().length === 200009 && file.bytes()[200008] === 5 && file.bytes()[8] === 7,
        "a write larger than the room grows it and keeps what was there");
    expect(open.fd_pread(4, 0n).data.length === 4 && open.fd_pread(10, 200005n).data.length === 4,
        "a read stops at the end");
}
{
    const theirs = bytes(1, 2, 3, 4);
    const file = new GrowingFile(theirs.buffer, { readonly: true });
    expect(file.path_open(0, BigInt(wasi.RIGHTS_FD_WRITE), 0).ret !== 0, "a caller's file cannot be opened for writing");
    const open = file.path_open(0, BigInt(wasi.RIGHTS_FD_READ), 0).fd_obj;
    expect(open.fd_allocate(0n, 100n) !== 0 && open.fd_filestat_set_size(0n) !== 0 && same(theirs, bytes(1, 2, 3, 4)),
        "nor lengthened, nor cut: the caller's bytes stay as they were");
}
{
    const folder = new GrowingDirectory(new Map([["sub", new GrowingDirectory(new Map())]]), 1024);
    const made = folder.create_entry_for_path("sub/NEW.DOC", false);
    expect(made.entry instanceof GrowingFile && folder.contents.get("sub").contents.get("NEW.DOC") === made.entry &&
        made.entry.room.length === 1024 && made.entry.bytes().length === 0,
        "a file the program makes grows, in its own folder, with the room it was given");
}
console.log(failures === 0 ? "# all passed" : `# ${failures} failed`);
process.exitCode = failures === 0 ? 0 : 1;
