// The page in headless Chromium, against the native programs: the script
// interface gives their bytes for every fixture, a file picked through the
// picker shows its report, its picture and its repaired copy, and the page
// asks nothing of any host but its own.
//
//   node page_test.mjs --site DIR --native DIR --fixtures DIR [--chromium PATH]
//
// --fixtures is a folder of files to compare (the demonstration maker's, or
// any folder of documents by hand); each file is taken alone.
import { execFileSync, spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import puppeteer from "puppeteer-core";

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const needed of ["site", "native", "fixtures"]) {
    if (!options[needed]) throw new Error(`--${needed} is needed`);
}
const site = resolve(options.site);
const native = (program) => join(resolve(options.native), program);

let failures = 0;
function expect(condition, what) {
    if (condition) {
        console.log(`ok - ${what}`);
    } else {
        failures += 1;
        console.log(`not ok - ${what}`);
    }
}

// ---- The native programs, each over a folder that holds one file ----

const scratch = mkdtempSync(join(tmpdir(), "page-test-"));
let runs = 0;
function nativeRun(program, args, files) {
    const folder = join(scratch, `run-${++runs}`);
    mkdirSync(folder);
    for (const [name, bytes] of files) writeFileSync(join(folder, name), bytes);
    const done = spawnSync(native(program), args, { cwd: folder, encoding: "buffer" });
    const read = (name) => {
        try {
            return new Uint8Array(readFileSync(join(folder, name)));
        } catch {
            return null;
        }
    };
    return { code: done.status, stdout: new Uint8Array(done.stdout), stderr: new Uint8Array(done.stderr), read };
}

const text = (bytes) => Buffer.from(bytes).toString("latin1");
const same = (a, b) => a !== null && b !== null && Buffer.from(a).equals(Buffer.from(b));

// ---- The site, served from loopback, every request written down ----

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
    ".svg": "image/svg+xml" };
const served = [];
const server = createServer((request, response) => {
    served.push(request.url);
    const path = join(site, decodeURIComponent(new URL(request.url, "http://x").pathname));
    if (!path.startsWith(site)) {
        response.writeHead(403).end();
        return;
    }
    try {
        const file = statSync(path).isDirectory() ? join(path, "index.html") : path;
        response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
        response.end(readFileSync(file));
    } catch {
        response.writeHead(404).end();
    }
});
await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
const origin = `http://127.0.0.1:${server.address().port}`;

function chromium() {
    if (options.chromium) return options.chromium;
    if (process.env.WP_CHROMIUM) return process.env.WP_CHROMIUM;
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

// Chromium refuses to start as root with its sandbox; users are not root.
const asRoot = process.getuid?.() === 0;
const browser = await puppeteer.launch({
    executablePath: chromium(),
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", ...(asRoot ? ["--no-sandbox"] : [])],
});
const requested = [];
try {
    const page = await browser.newPage();
    page.on("request", (request) => requested.push(request.url()));
    page.on("pageerror", (error) => {
        failures += 1;
        console.log(`not ok - the page threw: ${error.message}`);
    });
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => window.wpPrefixTools !== undefined);
    await page.evaluate(() => window.wpPrefixTools.ready);

    const call = (method, ...args) => page.evaluate(async (method, args) => {
        const result = await window.wpPrefixTools[method](...args.map((arg) =>
            arg && arg.bytes ? new Uint8Array(arg.bytes) : arg));
        if (result && result.bytes instanceof Uint8Array) return { ...result, bytes: Array.from(result.bytes) };
        if (result instanceof Uint8Array) return Array.from(result);
        return result;
    }, method, args);

    // ---- The script interface, file by file ----

    const fixtures = readdirSync(options.fixtures).filter((name) => statSync(join(options.fixtures, name)).isFile());
    const cases = fixtures.map((name) => [name, new Uint8Array(readFileSync(join(options.fixtures, name)))]);
    // Made here: text that is no document, and a document cut short.
    cases.push(["NOTES.TXT", new TextEncoder().encode("Plain text, no prefix.\r\n")]);
    const letter = cases.find(([name]) => name === "LETTER.DOC");
    // And a document named as the folder the page draws pictures into.
    if (letter) cases.push(["CUT.DOC", letter[1].slice(0, 100)], ["picture", letter[1]]);

    for (const [name, bytes] of cases) {
        const given = { bytes: Array.from(bytes) };

        const nativeReport = text(nativeRun("tambril", ["*.*"], [[name, bytes]]).stdout);
        const report = await call("report", name, given);
        const banner = nativeReport.slice(0, nativeReport.length - report.length);
        expect(nativeReport.endsWith(report) && banner.startsWith("TAMBRIL Version") && banner.endsWith("\r\n\r\n") &&
            report.startsWith("Report for file"), `${name}: report is TAMBRIL's, after its banner`);

        for (const letters of ["", "D", "F", "H", "FH"]) {
            const nativeRepair = nativeRun("keldor", ["INPUT.WP", "FIXED.WP", ...(letters ? [letters] : [])],
                [["INPUT.WP", bytes]]);
            const repaired = await call("repair", given, letters);
            const expectedBytes = nativeRepair.read("FIXED.WP");
            const bytesAlike = expectedBytes === null ? repaired.bytes === null : same(expectedBytes, repaired.bytes);
            const lines = text(nativeRepair.stderr).split("\r\n");
            if (lines[lines.length - 1] === "") lines.pop();
            expect(bytesAlike && JSON.stringify(repaired.messages) === JSON.stringify(lines) &&
                repaired.exitCode === nativeRepair.code, `${name}: repair with "${letters}" is KELDOR's`);
        }

        const nativeCheck = text(nativeRun("wpcheck", ["--format", "jsonl", name], [[name, bytes]]).stdout);
        const record = await call("check", name, given);
        expect(JSON.stringify(record) === JSON.stringify(JSON.parse(nativeCheck.split("\n")[0])),
            `${name}: check is wpcheck's record`);

        const drawn = nativeRun("wpcheck", ["--map", "picture.svg", name], [[name, bytes]]);
        const picture = await call("map", name, given);
        const nativePicture = drawn.read("picture.svg");
        expect(nativePicture === null ? picture === null : picture === Buffer.from(nativePicture).toString("utf8"),
            `${name}: map is wpcheck's picture`);
    }

    // ---- A file picked through the picker ----

    if (letter) {
        const picked = join(scratch, "LETTER.DOC");
        writeFileSync(picked, letter[1]);
        const input = await page.$("input[type=file]");
        await input.uploadFile(picked);
        await page.waitForSelector("section.file a[download]", { timeout: 30000 });
        const shown = await page.evaluate(async () => {
            const section = document.querySelector("section.file");
            const link = section.querySelector("a[download]");
            const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
            return {
                heading: section.querySelector("h2").textContent,
                report: section.querySelector("pre.report").textContent,
                svg: section.querySelector(".picture svg") !== null,
                download: link.getAttribute("download"),
                bytes: Array.from(bytes),
                findings: [...section.querySelectorAll(".findings li")].map((item) => item.textContent),
            };
        });
        const nativeReport = text(nativeRun("tambril", ["*.*"], [["LETTER.DOC", letter[1]]]).stdout);
        const nativeFixed = nativeRun("keldor", ["INPUT.WP", "FIXED.WP"], [["INPUT.WP", letter[1]]]).read("FIXED.WP");
        expect(shown.heading === "LETTER.DOC" && nativeReport.endsWith(shown.report) &&
            shown.report.startsWith("Report for file LETTER.DOC"), "picked: the report is shown");
        expect(shown.svg, "picked: the picture is shown inline");
        expect(shown.download === "LETTER-fixed.DOC" && same(shown.bytes, nativeFixed),
            "picked: the download link gives KELDOR's repaired copy");
        expect(shown.findings.some((finding) => finding.startsWith("note")), "picked: findings with their severity");

        // The options chosen repair the file again, and the copy before is let go.
        const before = await page.evaluate(() => document.querySelector("section.file a[download]").href);
        await page.click("#letters input[value=D]");
        await page.waitForFunction(() => document.querySelector("section.file details summary")
            ?.textContent.includes("options D"), { timeout: 30000 });
        const again = await page.evaluate(async (before) => {
            const link = document.querySelector("section.file a[download]");
            const bytes = Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
            const released = await fetch(before).then(() => false, () => true);
            return { bytes, released };
        }, before);
        const nativeD = nativeRun("keldor", ["INPUT.WP", "FIXED.WP", "D"], [["INPUT.WP", letter[1]]]).read("FIXED.WP");
        expect(same(again.bytes, nativeD), "picked: option D repairs it again with D");
        expect(again.released, "picked: the copy repaired before is let go");
    }

    const foreign = requested.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith("blob:") &&
        !url.startsWith("data:"));
    expect(foreign.length === 0, `no request leaves the page's host (${requested.length} requests)`);
    if (foreign.length > 0) console.log(`# asked of others: ${foreign.join(" ")}`);
    expect(served.every((url) => !url.includes("..")), "the server was asked for the site's files only");
} finally {
    await browser.close();
    server.close();
    rmSync(scratch, { recursive: true, force: true });
}
console.log(failures === 0 ? "# all passed" : `# ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
