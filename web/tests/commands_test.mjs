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
import { WASI } from "node:wasi";

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
// Named in 8.3 components, so that the native runs' folders have DOS names
// of the same letters.
const scratch = options.wasi ? null : mkdtempSync(join(tmpdir(), "WC"));
let failures = 0;
function expect(condition, what) {
    console.log(`${condition ? "ok" : "not ok"} - ${what}`);
    if (!condition) failures += 1;
}

// Each program's run in a folder of its own, a copy of the fixtures.
let folders = 0;
function freshFolder() {
    const folder = join(scratch, `RUN-${++folders}`);
    cpSync(resolve(options.fixtures), folder, { recursive: true });
    return folder;
}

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
    const fromRoot = (bytes, folder) => Buffer.from(bytes.toString("latin1").replaceAll(dosFolder(folder), "C:\\"), "latin1");
    const alike = (program, args, what) => {
        const ours = wasm(program, args);
        const theirs = native(program, args);
        const [stdout, stderr] = [theirs.stdout, theirs.stderr].map((bytes) => fromRoot(bytes, theirs.folder));
        expect(ours.code === theirs.code && ours.stdout.equals(stdout) && ours.stderr.equals(stderr),
            `${program} ${what}: the native bytes and exit code (${theirs.code})`);
        return [ours, theirs];
    };

    alike("tambril", ["*.*"], "over the whole folder, short names too");
    alike("tambril", ["LETTER~1.WP5"], "by a short name");
    alike("tambril", [], "without a name (its usage)");
    alike("dosdir", [], "of the folder");
    alike("volugant", ["LASER.PRS"], "of a printer file");
    const [ours, theirs] = alike("keldor", ["LETTER.DOC", "NEW.DOC", "FH"], "of a damaged letter");
    expect(readFileSync(join(ours.folder, "NEW.DOC")).equals(readFileSync(join(theirs.folder, "NEW.DOC"))),
        "keldor: the repaired copy is the native one");
    alike("keldor", ["NOSUCH.DOC", "NEW.DOC"], "of a missing file");
    alike("keldor", ["LETTER.DOC", "LETTER.DOC"], "over its own input");
    alike("wpcheck", ["--format", "jsonl", "LETTER.DOC", "SETUP.FIL", "missing.doc"], "of three paths");
    alike("wpcheck", ["-r", "--format", "csv", "."], "walking the folder");
    alike("wpcheck", ["--bogus"], "with a wrong option");
    alike("wpcheck", ["--format", "yaml", "LETTER.DOC"], "with a wrong value");
    alike("wpcheck", ["--help"], "asked for help");

    for (const [option, words] of [[["--hash", "md5"], "--hash: this build computes no hashes"],
        [["-z"], "-z: this build opens no containers"]]) {
        const refused = wasm("wpcheck", [...option, "LETTER.DOC"]);
        expect(refused.code === 2 && refused.stdout.length === 0 && refused.stderr.toString() === `wpcheck: ${words}\n`,
            `wpcheck ${option[0]}: refused in words`);
    }
}
if (!options.wasi) {
    rmSync(scratch, { recursive: true, force: true });
    console.log(failures === 0 ? "# all passed" : `# ${failures} failed`);
    process.exitCode = failures === 0 ? 0 : 1;
}
