// The .wasm programs as commands over a real folder, under Node.js's WASI,
// against the native programs in a copy of the same folder: the host room
// of WASI (folders, short names, files, the end of a run and its exit code,
// a wrong option) gives the native bytes, and what WASI cannot do is
// refused in words.
//
//   node commands_test.mjs --wasm DIR --native DIR --fixtures DIR
import { spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { WASI } from "node:wasi";

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];

// The .wasm program in a child process, so that its standard handles are
// its own; this script runs itself with --wasi to be that child.
if (options.wasi) {
    const args = JSON.parse(options.args);
    const wasi = new WASI({ version: "preview1", args: [options.wasi, ...args], env: {},
        preopens: { ".": process.cwd() }, returnOnExit: true });
    const module = await WebAssembly.compile(readFileSync(options.wasi));
    // The imports by their name, as every Node.js since 18 has them.
    const imports = { wasi_snapshot_preview1: wasi.wasiImport };
    process.exitCode = wasi.start(await WebAssembly.instantiate(module, imports));
} else {
    // Named in 8.3 components, so that the native runs' folders have DOS
    // names of the same letters.
    const scratch = mkdtempSync(join(tmpdir(), "WC"));
    after(() => rmSync(scratch, { recursive: true, force: true }));
    // Each program's run in a folder of its own, a copy of the fixtures.
    let folders = 0;
    const freshFolder = () => {
        const folder = join(scratch, `RUN-${++folders}`);
        cpSync(resolve(options.fixtures), folder, { recursive: true });
        return folder;
    };
    const wasm = (program, args) => {
        const folder = freshFolder();
        const done = spawnSync(process.execPath, ["--no-warnings", new URL(import.meta.url).pathname,
            "--wasi", join(resolve(options.wasm), `${program}.wasm`), "--args", JSON.stringify(args)],
        { cwd: folder, encoding: "buffer" });
        return { code: done.status, stdout: done.stdout, stderr: done.stderr, folder };
    };
    const native = (program, args) => {
        const folder = freshFolder();
        const done = spawnSync(join(resolve(options.native), program), args, { cwd: folder, encoding: "buffer" });
        return { code: done.status, stdout: done.stdout, stderr: done.stderr, folder };
    };
    // Under WASI the working folder is the root of the one folder the
    // program is given: C:\ names what C:\TMP\WCX1Y2Z3\RUN-4\ names natively.
    const dosFolder = (folder) => `C:${folder.toUpperCase().replaceAll("/", "\\")}\\`;
    const fromRoot = (bytes, folder) => bytes.toString("latin1").replaceAll(dosFolder(folder), "C:\\");
    // The run as the WASI program gave it and as the native one did, side
    // by side, so that a difference shows where it lies.
    const alike = (program, args) => {
        const ours = wasm(program, args);
        const theirs = native(program, args);
        assert.deepEqual({ code: ours.code, stdout: ours.stdout.toString("latin1"), stderr: ours.stderr.toString("latin1") },
            { code: theirs.code, stdout: fromRoot(theirs.stdout, theirs.folder), stderr: fromRoot(theirs.stderr, theirs.folder) });
        return [ours, theirs];
    };
    const cases = [
        ["tambril", ["*.*"], "over the whole folder, short names too"],
        ["tambril", ["LETTER~1.WP5"], "by a short name"],
        ["tambril", [], "without a name (its usage)"],
        ["dosdir", [], "of the folder"],
        ["volugant", ["LASER.PRS"], "of a printer file"],
        ["keldor", ["NOSUCH.DOC", "NEW.DOC"], "of a missing file"],
        ["keldor", ["LETTER.DOC", "LETTER.DOC"], "over its own input"],
        ["wpcheck", ["--format", "jsonl", "LETTER.DOC", "SETUP.FIL", "missing.doc"], "of three paths"],
        ["wpcheck", ["-r", "--format", "csv", "."], "walking the folder"],
        ["wpcheck", ["--bogus"], "with a wrong option"],
        ["wpcheck", ["--format", "yaml", "LETTER.DOC"], "with a wrong value"],
        ["wpcheck", ["--help"], "asked for help"],
    ];
    for (const [program, args, what] of cases) {
        test(`${program} ${what}: the native bytes and exit code`, () => {
            alike(program, args);
        });
    }
    test("keldor of a damaged letter: the native bytes, exit code and repaired copy", () => {
        const [ours, theirs] = alike("keldor", ["LETTER.DOC", "NEW.DOC", "FH"]);
        assert.deepEqual(readFileSync(join(ours.folder, "NEW.DOC")), readFileSync(join(theirs.folder, "NEW.DOC")));
    });
    for (const [option, words] of [[["--hash", "md5"], "--hash: this build computes no hashes"],
        [["-z"], "-z: this build opens no containers"]]) {
        test(`wpcheck ${option[0]}: refused in words`, () => {
            const refused = wasm("wpcheck", [...option, "LETTER.DOC"]);
            assert.deepEqual({ code: refused.code, stdout: refused.stdout.toString(), stderr: refused.stderr.toString() },
                { code: 2, stdout: "", stderr: `wpcheck: ${words}\n` });
        });
    }
}
