// The programs as WASI commands over a folder of the page's memory: each run
// is a new instance of its module, with standard output and standard error
// gathered, and the folder's files read back when it ends. This is the
// script interface of the page (window.wpPrefixTools); the page itself is
// built on it.
import { WASI, File, OpenFile, ConsoleStdout, PreopenDirectory } from "./vendor/browser_wasi_shim/index.js";
import { GrowingDirectory, GrowingFile, writeInPlace } from "./growing_file.js";

const programs = new Map();  // name -> compiled module

function compile(name) {
    if (!programs.has(name)) {
        const url = new URL(`${name}.wasm`, import.meta.url);
        programs.set(name, fetch(url).then((response) => {
            if (!response.ok) throw new Error(`${url}: ${response.status}`);
            return WebAssembly.compileStreaming(response);
        }));
    }
    return programs.get(name);
}

function joined(pieces) {
    const all = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
    let at = 0;
    for (const piece of pieces) {
        all.set(piece, at);
        at += piece.length;
    }
    return all;
}

// The last component of a name, as a file of the folder: a name that came
// with a path keeps its file name only.
function fileName(name) {
    const last = String(name).split(/[\\/]/).pop();
    return last === "" || last === "." || last === ".." ? "FILE" : last;
}

function bytesOf(value) {
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    throw new TypeError("bytes must be a Uint8Array or an ArrayBuffer");
}

// A file the caller gave: read-only, so that its bytes are the program's to
// read without a copy and never changed.
function given(bytes, watch) {
    const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
    const file = new GrowingFile(whole ? bytes.buffer : bytes, { readonly: true });
    if (watch) file.watch = watch;
    return file;
}

// A watch that tells progress(fraction) as a program reads a file through,
// a hundredth at a time at the most.
function reading(progress) {
    if (!progress) return undefined;
    let told = -1;
    return (at, length) => {
        const hundredths = length === 0 ? 100 : Math.floor((100 * at) / length);
        if (hundredths > told) {
            told = hundredths;
            progress(hundredths / 100);
        }
    };
}

// Runs one program: args after its name, files a Map of name -> bytes (and
// of folder name -> Map for folders). Gives its exit code, what it wrote to
// standard output and standard error, the folder's files after the run by
// their paths ("out/picture.svg"), and the bytes of memory it grew to. Files
// it makes start with room for roomForNew bytes.
export async function run(program, args, files, roomForNew = 0, watch = undefined) {
    const module = await compile(program);
    const folder = (entries) => {
        const contents = new Map();
        for (const [name, value] of entries) {
            contents.set(name, value instanceof Map ? new GrowingDirectory(folder(value)) : given(bytesOf(value), watch));
        }
        return contents;
    };
    const root = new PreopenDirectory(".", new Map());
    root.dir = new GrowingDirectory(folder(files), roomForNew);
    const output = [];
    const errors = [];
    const fds = [
        new OpenFile(new File(new Uint8Array(0), { readonly: true })),
        new ConsoleStdout((bytes) => output.push(bytes.slice())),
        new ConsoleStdout((bytes) => errors.push(bytes.slice())),
        root,
    ];
    const wasi = new WASI([program, ...args], [], fds, { debug: false });
    writeInPlace(wasi);
    const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
    const code = wasi.start(instance);
    const after = new Map();
    const gather = (contents, prefix) => {
        for (const [name, inode] of contents) {
            if (inode instanceof GrowingFile) after.set(prefix + name, inode.bytes());
            else if (inode instanceof File) after.set(prefix + name, inode.data);
            else if (inode.contents instanceof Map) gather(inode.contents, `${prefix}${name}/`);
        }
    };
    gather(root.dir.contents, "");
    return { code, stdout: joined(output), stderr: joined(errors), files: after,
        memory: instance.exports.memory.buffer.byteLength };
}

const text = (bytes) => new TextDecoder().decode(bytes);

// What a console printed, as its lines without their ends.
function lines(bytes) {
    const all = text(bytes).split("\r\n");
    if (all.length > 0 && all[all.length - 1] === "") all.pop();
    return all;
}

// The banner the three programs open with, up to its blank line.
function afterBanner(report) {
    const end = report.indexOf("\r\n\r\n");
    return end < 0 ? report : report.slice(end + 4);
}

// TAMBRIL's report of one file, after the banner: the folder holds that
// file alone, so *.* names it, by its short name where it has one.
export async function report(name, bytes) {
    const result = await run("tambril", ["*.*"], new Map([[fileName(name), bytesOf(bytes)]]));
    return afterBanner(text(result.stdout));
}

// KELDOR's repair: the new file (null when it wrote none) and its console
// lines. letters are its options (D, F, H), as typed after the names;
// progress, where given, is told the part of the file read so far.
export { kRepairInput, kRepairOutput } from "./repair_names.js";
import { kRepairInput, kRepairOutput } from "./repair_names.js";

export async function repair(bytes, letters = "", progress = undefined) {
    const args = [kRepairInput, kRepairOutput];
    if (letters !== "") args.push(String(letters));
    // The new copy is about as long as the old one: its text is the same.
    const input = bytesOf(bytes);
    const result = await run("keldor", args, new Map([[kRepairInput, input]]), input.byteLength, reading(progress));
    return {
        bytes: result.files.get(kRepairOutput) ?? null,
        messages: lines(result.stderr),
        exitCode: result.code,
    };
}

// VOLUGANT's listing of a printer file, after the banner: the printer's
// name and its fonts, or its message where the file is none it lists.
export async function fonts(name, bytes) {
    const result = await run("volugant", [fileName(name)], new Map([[fileName(name), bytesOf(bytes)]]));
    return { text: afterBanner(text(result.stdout)), exitCode: result.code };
}

// wpcheck's record of one file, as the object its JSON line holds.
export async function check(name, bytes) {
    const result = await run("wpcheck", ["--format", "jsonl", fileName(name)],
        new Map([[fileName(name), bytesOf(bytes)]]));
    const line = text(result.stdout).split("\n")[0];
    if (line === "") throw new Error(`wpcheck: ${text(result.stderr)}`);
    return JSON.parse(line);
}

// wpcheck's salvage of one damaged file (--repair-into): its record's
// salvage (null where the file is not damaged) and the copy's bytes (null
// where it wrote none). letters are KELDOR's, for its repair.
export async function salvage(name, bytes, letters = "", progress = undefined) {
    let folder = "salvaged";
    while (folder === fileName(name)) folder += "_";
    const input = bytesOf(bytes);
    const args = ["--format", "jsonl", "--repair-into", folder];
    if (letters !== "") args.push("--repair-options", String(letters));
    const result = await run("wpcheck", [...args, fileName(name)],
        new Map([[fileName(name), input], [folder, new Map()]]), input.byteLength, reading(progress));
    const line = text(result.stdout).split("\n")[0];
    if (line === "") throw new Error(`wpcheck: ${text(result.stderr)}`);
    const outcome = JSON.parse(line).salvage ?? null;
    const copy = outcome?.copy ? result.files.get(outcome.copy) ?? null : null;
    return { salvage: outcome, bytes: copy };
}

// wpcheck's picture of one file's layout, as SVG text (a damaged file's
// too); null when it drew none.
export async function map(name, bytes) {
    // The picture is drawn into a folder beside the file, named apart from it.
    let folder = "picture";
    while (folder === fileName(name)) folder += "_";
    const files = new Map([[fileName(name), bytesOf(bytes)], [folder, new Map()]]);
    const result = await run("wpcheck", ["--map", `${folder}/picture.svg`, fileName(name)], files);
    const picture = result.files.get(`${folder}/picture.svg`);
    return picture !== undefined ? text(picture) : null;
}

export const ready = Promise.all(["tambril", "keldor", "wpcheck", "volugant"].map(compile)).then(() => true);
