// KELDOR's repair of one large document in the page, in headless Chromium,
// side by side with the native program on the same file: three rounds in
// alternating order, each of RUNS runs of both, the medians of the rounds'
// medians, wall and CPU time, and one row of bench/run's table.
//
//   node page_repair.mjs --site DIR --keldor PATH --input FILE --name TEXT
//                        [--runs N] [--limit RATIO] [--memory KIB]
//
// The page's time is the repair as the page calls it: a new instance of the
// module, the file read from the page's memory and the new one written
// there. Its CPU time is the renderer's main thread, where the program runs;
// its memory, the program's instance's.
import { execFileSync, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve, basename } from "node:path";
import puppeteer from "puppeteer-core";

const options = { runs: "7", limit: "3", memory: "65536" };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const site = resolve(options.site);
const input = resolve(options.input);
const runs = Number(options.runs);

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
const server = createServer((request, response) => {
    const path = new URL(request.url, "http://x").pathname;
    const file = path === "/bench-input" ? input : join(site, decodeURIComponent(path));
    if (!file.startsWith(site) && file !== input) return response.writeHead(403).end();
    let bytes;
    try {
        bytes = readFileSync(statSync(file).isDirectory() ? join(file, "index.html") : file);
    } catch {
        return response.writeHead(404).end();
    }
    response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" }).end(bytes);
});
await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
const origin = `http://127.0.0.1:${server.address().port}`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const chromium = process.env.WP_CHROMIUM ?? execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])],
});
const scratch = mkdtempSync(join(tmpdir(), "page-bench-"));
try {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send("Performance.enable");
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => window.wpPrefixTools !== undefined);
    await page.evaluate(async () => {
        await window.wpPrefixTools.ready;
        window.benchInput = new Uint8Array(await (await fetch("/bench-input")).arrayBuffer());
    });
    const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;

    async function inPage() {
        const before = await busy();
        const wall = await page.evaluate(async () => {
            const started = performance.now();
            window.benchOutput = (await window.wpPrefixTools.repair(window.benchInput, "")).bytes;
            return (performance.now() - started) / 1000;
        });
        return { wall, cpu: (await busy()) - before };
    }
    const digestInPage = () => page.evaluate(async () => {
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", window.benchOutput));
        return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
    });

    // Each native run writes a new output file, as the page's does.
    let outputs = 0;
    function native() {
        const output = join(scratch, `NEW${++outputs}.DOC`);
        const times = join(scratch, "times");
        const started = process.hrtime.bigint();
        spawnSync("/usr/bin/time", ["-o", times, "-f", "%U %S", options.keldor, basename(input), output],
            { cwd: dirname(input), stdio: "ignore" });
        const wall = Number(process.hrtime.bigint() - started) / 1e9;
        const [user, system] = readFileSync(times, "utf8").trim().split(/\s+/).map(Number);
        const digest = createHash("sha256").update(readFileSync(output)).digest("hex");
        rmSync(output);
        return { wall, cpu: user + system, digest };
    }

    await inPage();
    const check = native();
    if ((await digestInPage()) !== check.digest) throw new Error("the page's repaired copy differs from the native one");
    const rounds = { page: [], pageCpu: [], native: [], nativeCpu: [] };
    for (let round = 1; round <= 3; round += 1) {
        const page = [], pageCpu = [], ours = [], oursCpu = [];
        for (let run = 0; run < runs; run += 1) {
            const pair = round === 2 ? [native(), await inPage()].reverse() : [await inPage(), native()];
            page.push(pair[0].wall);
            pageCpu.push(pair[0].cpu);
            ours.push(pair[1].wall);
            oursCpu.push(pair[1].cpu);
        }
        rounds.page.push(median(page));
        rounds.pageCpu.push(median(pageCpu));
        rounds.native.push(median(ours));
        rounds.nativeCpu.push(median(oursCpu));
    }
    const wall = median(rounds.page), reference = median(rounds.native);
    const cpu = median(rounds.pageCpu), referenceCpu = median(rounds.nativeCpu);
    // The program's own memory: what its instance grew to over the file.
    const memory = await page.evaluate(async () => {
        const tools = await import("/tools.js");
        const ran = await tools.run("keldor", ["IN.DOC", "OUT.DOC"], new Map([["IN.DOC", window.benchInput]]));
        return Math.round(ran.memory / 1024);
    });
    const ratio = wall / reference;
    const held = ratio <= Number(options.limit) && memory <= Number(options.memory) ? "yes" : "no";
    console.log(`| ${options.name} | \`repair()\` in Chromium | \`keldor\` | ${wall.toFixed(4)} s | ${reference.toFixed(4)} s | ` +
        `${ratio.toFixed(3)} | ${cpu.toFixed(4)} s | ${referenceCpu.toFixed(4)} s | ` +
        `${referenceCpu > 0 ? (cpu / referenceCpu).toFixed(3) : "-"} | ` +
        `<= ${options.limit} | ${memory} KiB | ${held} |`);
    process.exitCode = held === "yes" ? 0 : 1;
} finally {
    await browser.close();
    server.close();
    rmSync(scratch, { recursive: true, force: true });
}
