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
import { dirname, extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import puppeteer from "puppeteer-core";
import { unzipSync, zipSync } from "fflate";

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const needed of ["site", "native", "fixtures"]) {
    if (!options[needed]) throw new Error(`--${needed} is needed`);
}
const site = resolve(options.site);
const native = (program) => join(resolve(options.native), program);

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
// Bytes as something a difference can be shown of.
const hex = (bytes) => (bytes === null ? null : Buffer.from(bytes).toString("hex"));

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

function chromium() {
    if (options.chromium) return options.chromium;
    if (process.env.WP_CHROMIUM) return process.env.WP_CHROMIUM;
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

let origin;
let browser;
let page;
const requested = [];
const thrown = [];

before(async () => {
    await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
    origin = `http://127.0.0.1:${server.address().port}`;
    // Chromium refuses to start as root with its sandbox; users are not root.
    const asRoot = process.getuid?.() === 0;
    browser = await puppeteer.launch({
        executablePath: chromium(),
        headless: true,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", ...(asRoot ? ["--no-sandbox"] : [])],
    });
    page = await browser.newPage();
    page.on("request", (request) => requested.push(request.url()));
    page.on("pageerror", (error) => thrown.push(error.message));
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => window.wpPrefixTools !== undefined);
    await page.evaluate(() => window.wpPrefixTools.ready);
});

after(async () => {
    await browser?.close();
    server.close();
    rmSync(scratch, { recursive: true, force: true });
});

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

test("the script interface gives the programs' own bytes", async (t) => {
    for (const [name, bytes] of cases) {
        const given = { bytes: Array.from(bytes) };
        await t.test(`${name}: report is TAMBRIL's, after its banner`, async () => {
            const nativeReport = text(nativeRun("tambril", ["*.*"], [[name, bytes]]).stdout);
            const report = await call("report", name, given);
            const end = nativeReport.indexOf("\r\n\r\n") + 4;
            assert.ok(nativeReport.startsWith("TAMBRIL Version") && end >= 4, nativeReport.slice(0, 200));
            assert.equal(report, nativeReport.slice(end));
            assert.ok(report.startsWith("Report for file"), report.slice(0, 100));
        });
        await t.test(`${name}: repairs are KELDOR's`, async () => {
            for (const letters of ["", "D", "F", "H", "FH"]) {
                const nativeRepair = nativeRun("keldor", ["INPUT.WP", "FIXED.WP", ...(letters ? [letters] : [])],
                    [["INPUT.WP", bytes]]);
                const repaired = await call("repair", given, letters);
                const lines = text(nativeRepair.stderr).split("\r\n");
                if (lines[lines.length - 1] === "") lines.pop();
                assert.deepEqual({ bytes: hex(repaired.bytes), messages: repaired.messages, exitCode: repaired.exitCode },
                    { bytes: hex(nativeRepair.read("FIXED.WP")), messages: lines, exitCode: nativeRepair.code },
                    `with "${letters}"`);
            }
        });
        await t.test(`${name}: check is wpcheck's record`, async () => {
            const nativeCheck = text(nativeRun("wpcheck", ["--format", "jsonl", name], [[name, bytes]]).stdout);
            assert.deepEqual(await call("check", name, given), JSON.parse(nativeCheck.split("\n")[0]));
        });
        await t.test(`${name}: fonts are VOLUGANT's listing, after its banner`, async () => {
            const nativeListing = nativeRun("volugant", [name], [[name, bytes]]);
            const nativeText = text(nativeListing.stdout);
            const listed = await call("fonts", name, given);
            assert.equal(listed.text, nativeText.slice(nativeText.indexOf("\r\n\r\n") + 4));
            assert.equal(listed.exitCode, nativeListing.code);
        });
        await t.test(`${name}: map is wpcheck's picture`, async () => {
            const nativePicture = nativeRun("wpcheck", ["--map", "picture.svg", name], [[name, bytes]]).read("picture.svg");
            assert.equal(await call("map", name, given), nativePicture === null ? null : Buffer.from(nativePicture).toString("utf8"));
        });
    }
});

test("a name that is no file's, . or .., is taken as a file of the folder", { skip: !letter }, async () => {
    const given = { bytes: Array.from(letter[1]) };
    for (const name of [".", "..", "a/..", ""]) {
        assert.equal((await call("check", name, given)).path, "FILE", JSON.stringify(name));
        assert.ok((await call("report", name, given)).startsWith("Report for file FILE"), JSON.stringify(name));
    }
});

// ---- Files picked through the picker ----

// A file picked, and its section on the page once its repair is shown.
async function pick(name, bytes) {
    const picked = join(scratch, name);
    writeFileSync(picked, bytes);
    const input = await page.$("input[type=file]");
    await input.uploadFile(picked);
    await page.waitForFunction((name) => [...document.querySelectorAll("section.file")].some((section) =>
        section.querySelector("h2").textContent === name && section.querySelector(".repair p, .repair a") !== null &&
        !section.querySelector(".repair").textContent.startsWith("Repairing")), { timeout: 30000 }, name);
    return page.evaluate(async (name) => {
        const section = [...document.querySelectorAll("section.file")].find((each) => each.querySelector("h2").textContent === name);
        const link = section.querySelector("a[download]");
        const bytes = link === null ? null : Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
        return {
            summary: section.querySelector("p.summary").textContent,
            report: section.querySelector("pre.report").textContent,
            svg: section.querySelector(".picture svg") !== null,
            download: link?.getAttribute("download") ?? null,
            repair: section.querySelector(".repair").textContent,
            bytes,
            findings: [...section.querySelectorAll(".findings li")].map((item) => item.textContent),
            fonts: section.querySelector("pre.listing")?.textContent ?? null,
            verdict: section.querySelector("p.verdict").textContent,
            first: section.querySelector("h2").nextElementSibling.className,
            prominent: section.querySelector("a.download") !== null,
            messages: section.querySelector("pre.messages")?.textContent ?? null,
        };
    }, name);
}

test("a file picked through the picker", { skip: !letter }, async (t) => {
    await t.test("shows its report, its picture, its findings and KELDOR's repaired copy", async () => {
        const shown = await pick("LETTER.DOC", letter[1]);
        const nativeReport = text(nativeRun("tambril", ["*.*"], [["LETTER.DOC", letter[1]]]).stdout);
        const nativeFixed = nativeRun("keldor", ["INPUT.WP", "FIXED.WP"], [["INPUT.WP", letter[1]]]).read("FIXED.WP");
        assert.ok(nativeReport.endsWith(shown.report) && shown.report.startsWith("Report for file LETTER.DOC"), shown.report);
        assert.ok(shown.svg, "the picture is inline");
        assert.equal(shown.download, "LETTER-fixed.DOC");
        assert.equal(hex(shown.bytes), hex(nativeFixed));
        assert.ok(shown.findings.some((finding) => finding.startsWith("note")), shown.findings.join("; "));
        // Sound: its verdict first, KELDOR's copy one click away.
        assert.equal(shown.first, "verdict");
        assert.equal(shown.verdict, "Sound: no repair needed (KELDOR's copy is one click away, which drops 5 packet entries).");
        assert.equal(shown.prominent, false);
    });
    await t.test("repairs it again with the options chosen, and lets the copy before go", async () => {
        const before = await page.evaluate(() => document.querySelector("section.file a[download]").href);
        await page.click("#letters input[value=D]");
        await page.waitForFunction(() => document.querySelector("section.file details.said summary")
            ?.textContent.includes("options D"), { timeout: 30000 });
        const again = await page.evaluate(async (before) => {
            const link = document.querySelector("section.file a[download]");
            const bytes = Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
            const released = await fetch(before).then(() => false, () => true);
            return { bytes, released };
        }, before);
        const nativeD = nativeRun("keldor", ["INPUT.WP", "FIXED.WP", "D"], [["INPUT.WP", letter[1]]]).read("FIXED.WP");
        assert.equal(hex(again.bytes), hex(nativeD));
        assert.ok(again.released, "the copy repaired before is let go");
        await page.click("#letters input[value=D]");
    });
    await t.test("says what a repair does for each kind of file, the copy offered where it helps", async () => {
        // Its first packet entry (behind the header and the block's head, at
        // byte 26) pointed into the header: damage KELDOR repairs.
        const bad = letter[1].slice();
        new DataView(bad.buffer).setInt32(26 + 6, 4, true);
        const damaged = await pick("BAD.DOC", bad);
        assert.equal(damaged.verdict, "Damaged: a repaired copy is below, which drops 5 packet entries.");
        assert.equal(damaged.prominent, true);
        const cut = await pick("CUT.DOC", letter[1].slice(0, 100));
        assert.ok(cut.verdict.startsWith("Damaged: it cannot be repaired (a repair would stop"), cut.verdict);
        assert.ok(!cut.verdict.includes("salvaged"), cut.verdict);
        // Its document offset past its end: KELDOR stops, wpcheck's salvage
        // moves the offset, and its copy is the one offered, as wpcheck
        // writes it natively.
        const lost = letter[1].slice();
        new DataView(lost.buffer).setInt32(4, lost.length + 100, true);
        const salvage = await pick("LOST.DOC", lost);
        assert.ok(salvage.verdict.startsWith("Damaged: it cannot be repaired ("), salvage.verdict);
        assert.ok(salvage.verdict.endsWith("; a salvaged copy that a reader opens is below."), salvage.verdict);
        assert.equal(salvage.download, "LOST-salvaged.DOC");
        assert.equal(salvage.prominent, true);
        const nativeSalvage = nativeRun("wpcheck", ["--repair-into", "out", "LOST.DOC"], [["LOST.DOC", lost]]);
        assert.equal(hex(salvage.bytes), hex(nativeSalvage.read("out/LOST.DOC")));
        assert.ok(salvage.repair.includes("document offset moved (it lay past the end of the file)"), salvage.repair);
        const printer = cases.find(([name]) => name === "LASER.PRS");
        assert.equal((await pick("LASER.PRS", printer[1])).verdict,
            "Sound. A printer file: KELDOR repairs documents and setup files only.");
        const plain = await pick("NOTES.TXT", new TextEncoder().encode("Plain text, no prefix.\r\n"));
        assert.equal(plain.verdict, "Not a file of the WordPerfect 5.0 family: nothing here to check or repair.");
        // KELDOR's words without its bells, and with the user's name.
        assert.ok(!/[\x00-\x1f]/.test(plain.messages.replaceAll("\n", "")), JSON.stringify(plain.messages));
        assert.ok(!plain.messages.includes("INPUT.WP"), plain.messages);
    });
    await t.test("shows a printer file's name and fonts as VOLUGANT lists them, and no listing for others", async () => {
        const printer = cases.find(([name]) => name === "LASER.PRS");
        assert.ok(printer, "the fixtures hold a printer file");
        const shown = await pick("LASER.PRS", printer[1]);
        const nativeText = text(nativeRun("volugant", ["LASER.PRS"], [["LASER.PRS", printer[1]]]).stdout);
        assert.ok(shown.fonts !== null && shown.fonts.includes("Printer identified as"), shown.fonts);
        assert.ok(nativeText.endsWith(shown.fonts), shown.fonts);
        assert.equal((await pick("LETTER.DOC", letter[1])).fonts, null);
    });
    await t.test("takes the same file picked again, and clears every file shown and its copies", async () => {
        const count = () => page.evaluate(() => document.querySelectorAll("section.file").length);
        const before = await count();
        // The file the picker took last, taken again: a section of its own,
        // once its repair is done.
        const picked = join(scratch, "LETTER.DOC");
        writeFileSync(picked, letter[1]);
        await (await page.$("input[type=file]")).uploadFile(picked);
        await page.waitForFunction((n) => {
            const all = document.querySelectorAll("section.file");
            const last = all[all.length - 1];
            return all.length > n && last.querySelector(".repair a, .repair p") !== null &&
                !last.querySelector(".repair").textContent.startsWith("Repairing");
        }, { timeout: 30000 }, before);
        assert.equal(await count(), before + 1);
        const copies = await page.evaluate(() => [...document.querySelectorAll("section.file a[download]")].map((a) => a.href));
        await page.click("#clear");
        assert.equal(await count(), 0);
        const released = await page.evaluate(async (urls) => {
            const gone = await Promise.all(urls.map((url) => fetch(url).then(() => false, () => true)));
            return gone.every(Boolean);
        }, copies);
        assert.ok(released, "the copies shown are let go");
    });
    await t.test("opens a zip's members, tables several files first, and gives every copy as one zip", async () => {
        await page.click("#clear");
        // The letter damaged two ways: KELDOR repairs the one, wpcheck salvages the other.
        const bad = letter[1].slice();
        new DataView(bad.buffer).setInt32(26 + 6, 4, true);
        const lost = letter[1].slice();
        new DataView(lost.buffer).setInt32(4, lost.length + 100, true);
        const picked = join(scratch, "LETTERS.ZIP");
        writeFileSync(picked, zipSync({ "BAD.DOC": bad, "OLD/LOST.DOC": lost }));
        await (await page.$("input[type=file]")).uploadFile(picked);
        await page.waitForFunction(() => {
            const all = [...document.querySelectorAll("section.file")];
            return all.length === 2 && all.every((section) => section.querySelector(".repair a, .repair p") !== null &&
                !section.querySelector(".repair").textContent.startsWith("Repairing"));
        }, { timeout: 30000 });
        const seen = await page.evaluate(() => ({
            names: [...document.querySelectorAll("section.file h2")].map((h) => h.textContent),
            hidden: document.getElementById("overview").hidden,
            rows: [...document.querySelectorAll("#overview tbody tr")].map((row) => [...row.cells].map((cell) => cell.textContent)),
        }));
        assert.deepEqual(seen.names, ["LETTERS.ZIP#BAD.DOC", "LETTERS.ZIP#OLD/LOST.DOC"]);
        assert.equal(seen.hidden, false);
        assert.deepEqual(seen.rows.map((row) => row[0]), seen.names);
        assert.deepEqual(seen.rows.map((row) => row[2]), ["BAD-fixed.DOC", "LOST-salvaged.DOC"]);
        assert.ok(seen.rows[1][1].endsWith("a salvaged copy that a reader opens is below."), seen.rows[1][1]);
        // Every copy in one zip, as the programs wrote them.
        const all = unzipSync(new Uint8Array(await page.evaluate(() => Array.from(window.wpPrefixTools.copies()))));
        assert.deepEqual(Object.keys(all).sort(), ["LETTERS.ZIP/BAD-fixed.DOC", "LETTERS.ZIP/OLD/LOST-salvaged.DOC"]);
        const nativeFixed = nativeRun("keldor", ["INPUT.WP", "FIXED.WP"], [["INPUT.WP", bad]]).read("FIXED.WP");
        assert.equal(hex(all["LETTERS.ZIP/BAD-fixed.DOC"]), hex(nativeFixed));
        const nativeSalvage = nativeRun("wpcheck", ["--repair-into", "out", "LOST.DOC"], [["LOST.DOC", lost]]);
        assert.equal(hex(all["LETTERS.ZIP/OLD/LOST-salvaged.DOC"]), hex(nativeSalvage.read("out/LOST.DOC")));
        await page.click("#clear");
        assert.equal(await page.evaluate(() => document.getElementById("overview").hidden), true);
    });
    await t.test("sends a disk image to the command line", async () => {
        const image = new Uint8Array(2048);
        image[510] = 0x55;
        image[511] = 0xaa;
        const shown = await pick("FLOPPY.IMG", image);
        assert.equal(shown.verdict, "A disk image or partition table: this page opens zip files only; on the command line, wpcheck -z opens it and checks what it holds.");
    });
    await t.test("names a dot-file's copy with -fixed at its end", async () => {
        assert.equal((await pick(".letter", letter[1])).download, ".letter-fixed");
    });
    await t.test("says a damaged file is damaged, and offers no copy KELDOR did not write", async () => {
        const shown = await pick("CUT.DOC", letter[1].slice(0, 100));
        assert.ok(shown.summary.endsWith(": damaged"), shown.summary);
        assert.equal(shown.download, null);
        assert.ok(shown.repair.startsWith("KELDOR wrote no repaired copy."), shown.repair);
    });
});

test("on a phone's width the page scrolls down only, its scrolling boxes take the focus", async () => {
    try {
        for (const width of [390, 320]) {
            await page.setViewport({ width, height: 844 });
            const layout = await page.evaluate(() => ({
                wide: document.documentElement.scrollWidth,
                seen: document.documentElement.clientWidth,
                unfocusable: [...document.querySelectorAll("pre, .picture")].filter((box) => box.tabIndex < 0).length,
                boxes: document.querySelectorAll("pre, .picture").length,
            }));
            assert.ok(layout.wide <= layout.seen, `${width} px: ${layout.wide} px wide`);
            assert.ok(layout.boxes > 0);
            assert.equal(layout.unfocusable, 0);
        }
    } finally {
        await page.setViewport({ width: 800, height: 600 });
    }
});

// The programs run apart from the page: while a big file is repaired, the
// page's own thread goes on answering (its timers keep firing), and is told
// how far the repair has read.
test("the page answers while a big file is repaired, and is told how far it has got", { skip: !letter }, async () => {
    const { ticks, parts } = await page.evaluate(async (bytes) => {
        const big = new Uint8Array(48 * 1024 * 1024);
        big.set(new Uint8Array(bytes));
        big.fill(0x41, bytes.length);
        let ticks = 0;
        let running = true;
        const tick = () => {
            ++ticks;
            if (running) setTimeout(tick, 0);
        };
        setTimeout(tick, 0);
        const parts = [];
        const repaired = await window.wpPrefixTools.repair(big, "", (part) => parts.push(part));
        running = false;
        return { ticks: repaired.bytes === null ? -1 : ticks, parts };
    }, Array.from(letter[1]));
    assert.ok(ticks > 3, `the page's timers fired ${ticks} times while the repair ran`);
    assert.ok(parts.length > 10, `told ${parts.length} times`);
    assert.deepEqual([...parts].sort((a, b) => a - b), parts, "in order");
    assert.equal(parts[parts.length - 1], 1);
});

// axe-core, run in the page with every kind of file shown, at a desktop's
// width and a phone's: no violation it calls serious or critical.
test("axe finds nothing serious at a desktop's width or a phone's", async () => {
    // Evaluated by the browser's own devtools, past the page's policy, which
    // lets no script in but its own, and run in the same evaluation.
    const axe = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "node_modules", "axe-core", "axe.min.js"), "utf8");
    const check = `(async () => {
        ${axe};
        const results = await window.axe.run(document, { resultTypes: ["violations"] });
        return results.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
            .map((v) => v.id + " (" + v.impact + "): " + v.nodes.slice(0, 3).map((node) => node.target.join(" ")).join(", "));
    })()`;
    try {
        for (const width of [1366, 390]) {
            await page.setViewport({ width, height: width > 800 ? 768 : 844 });
            const found = await page.evaluate(check);
            assert.deepEqual(found, [], `${width} px`);
        }
    } finally {
        await page.setViewport({ width: 800, height: 600 });
    }
});

test("the page's icon is served with it", async () => {
    const icon = await page.evaluate(async () => {
        const link = document.querySelector("link[rel=icon]");
        const response = await fetch(link.href);
        return { status: response.status, type: response.headers.get("Content-Type"), text: await response.text() };
    });
    assert.equal(icon.status, 200);
    assert.equal(icon.type, "image/svg+xml");
    assert.ok(icon.text.startsWith("<svg "), icon.text);
});

test("opened from a file, the page says how to serve it", async () => {
    const opened = await browser.newPage();
    try {
        await opened.goto(`file://${join(site, "index.html")}`);
        await opened.waitForFunction(() => document.getElementById("status").textContent.includes("web server"),
            { timeout: 5000 });
        const said = await opened.$eval("#status", (status) => status.textContent);
        assert.ok(said.includes("python3 -m http.server 8000"), said);
    } finally {
        await opened.close();
    }
});

test("the page asks nothing of any host but its own, and throws nothing", () => {
    const foreign = requested.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith("blob:") &&
        !url.startsWith("data:"));
    assert.deepEqual(foreign, []);
    assert.deepEqual(served.filter((url) => url.includes("..")), []);
    assert.deepEqual(thrown, []);
});
