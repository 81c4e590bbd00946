// The page: files picked or dropped are reported, checked, drawn and
// repaired by the programs themselves (tools.js), and shown one section each.
import { kRepairInput, kRepairOutput } from "./repair_names.js";
import { unzipSync, zipSync } from "./vendor/fflate/browser.js";

// The programs run in a worker (worker.js): each call a message, its answer
// a promise's.
const worker = new Worker(new URL("./worker.js", import.meta.url), { type: "module" });
const waiting = new Map();  // id -> {resolve, reject}
let calls = 0;
const ready = new Promise((resolve, reject) => {
    worker.addEventListener("message", ({ data }) => {
        if ("ready" in data) {
            if (data.ready) resolve(true);
            else reject(new Error(data.error));
            return;
        }
        const call = waiting.get(data.id);
        if ("progress" in data) {
            if (call.progress) call.progress(data.progress);
            return;
        }
        waiting.delete(data.id);
        if ("error" in data) call.reject(new Error(data.error));
        else call.resolve(data.result);
    });
    worker.addEventListener("error", (event) => reject(new Error(event.message || "the programs' worker failed to start")));
});
// A call of the worker's; where its last argument is a function, it is told
// the progress of a call that reads a whole file, and not sent.
function inWorker(call) {
    return (...args) => new Promise((resolve, reject) => {
        const id = ++calls;
        const progress = typeof args[args.length - 1] === "function" ? args.pop() : undefined;
        waiting.set(id, { resolve, reject, progress });
        worker.postMessage({ id, call, args });
    });
}
const tools = {
    ready,
    report: inWorker("report"),
    repair: inWorker("repair"),
    check: inWorker("check"),
    map: inWorker("map"),
    fonts: inWorker("fonts"),
    salvage: inWorker("salvage"),
};

window.wpPrefixTools = {
    ready: tools.ready,
    report: tools.report,
    repair: tools.repair,
    check: tools.check,
    map: tools.map,
    fonts: tools.fonts,
    salvage: tools.salvage,
    // Every copy the page offers now, as the bytes of one zip.
    copies: () => allCopies(),
};

// A printer resource file, as wpcheck names its file type (PRS and ALL).
const kPrinterFileTypes = new Set([16, 19]);

const picker = document.getElementById("files");
const drop = document.getElementById("drop");
const results = document.getElementById("results");
const status = document.getElementById("status");
const overview = document.getElementById("overview");
const shown = [];  // {name, bytes, section, verdict, copy} of the files on the page

// A zip's members are shown as files of their own, as far as these go:
// what a zip says of its members' sizes is checked as they are inflated.
const kMostMembers = 1000;
const kMostZipBytes = 256 * 1024 * 1024;

function element(tag, attributes = {}, ...children) {
    const made = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
    for (const child of children) made.append(child);
    return made;
}

function letters() {
    return [...document.querySelectorAll("#letters input:checked")].map((box) => box.value).join("");
}

// A copy's name as it is downloaded: a member's own, without its
// container's path.
function ownName(name) {
    return name.split(/[#/\\]/).pop();
}

// The repaired copy's name: the original's with "-fixed" before its ending.
function fixedName(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? `${name.slice(0, dot)}-fixed${name.slice(dot)}` : `${name}-fixed`;
}

// The salvaged copy's name: "-salvaged" before the ending.
function salvagedName(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? `${name.slice(0, dot)}-salvaged${name.slice(dot)}` : `${name}-salvaged`;
}

// Whether wpcheck's salvage wrote a copy of its own, not KELDOR's.
function salvaged(outcome) {
    return outcome?.bytes != null && outcome.salvage?.from === "salvage";
}

// The SVG as a node of this document; parsed as XML, so nothing in it runs.
function pictureOf(svgText) {
    const parsed = new DOMParser().parseFromString(svgText, "image/svg+xml");
    const root = parsed.documentElement;
    if (root.nodeName !== "svg") return element("p", {}, "The picture could not be shown.");
    return document.importNode(root, true);
}

function findingsOf(record) {
    const list = element("ul", { class: "findings" });
    for (const finding of record.findings ?? []) {
        list.append(element("li", {}, element("span", { class: `severity ${finding.severity}` }, finding.severity),
            finding.message));
    }
    if (list.childElementCount === 0) list.append(element("li", {}, "No findings."));
    return list;
}

function summaryOf(record) {
    if (!record.readable) return `Could not be read: ${record.error ?? record.skipped ?? "unknown reason"}`;
    if (!record.wpc) return `Not a file of the WordPerfect 5.0 family (${record.size} bytes).`;
    const kind = [record.product?.name, record.fileType?.name].filter(Boolean).join(" ");
    return `${kind}, ${record.version?.name ?? "unknown version"}, ${record.size} bytes` +
        (record.damage ? ": damaged" : "");
}

// The file in one line, first: sound or damaged, and what a repair does
// for it; and whether KELDOR's copy helps (a damaged file it repairs).
// Where KELDOR's copy would not help, wpcheck's salvage may.
function verdictOf(record, outcome) {
    const verdict = keldorsVerdict(record);
    if (!verdict.copyHelps && record.damage && salvaged(outcome)) {
        verdict.text = `${verdict.text.replace(/\.$/, "")}; a salvaged copy that a reader opens is below.`;
    }
    return verdict;
}

function keldorsVerdict(record) {
    if (!record.readable) return { text: summaryOf(record), copyHelps: false };
    const container = (record.findings ?? []).find((finding) => finding.code === "container-not-opened");
    if (!record.wpc && container) {
        const kind = container.message.slice(0, container.message.indexOf(":"));
        return { text: `${kind[0].toUpperCase()}${kind.slice(1)}: this page opens zip files only; on the command line, wpcheck -z opens it and checks what it holds.`,
            copyHelps: false };
    }
    if (!record.wpc) return { text: "Not a file of the WordPerfect 5.0 family: nothing here to check or repair.", copyHelps: false };
    const state = record.damage ? "Damaged" : "Sound";
    const repair = record.repair;
    if (repair === null) {
        const printer = kPrinterFileTypes.has(record.fileType?.code);
        return { text: `${state}. ${printer ? "A printer file" : "A file of this kind"}: KELDOR repairs documents and setup files only.`,
            copyHelps: false };
    }
    if (repair.fails) {
        const stops = (record.findings ?? []).find((finding) => finding.code === "repair-stops");
        return { text: `${state}: it cannot be repaired${stops ? ` (${stops.message})` : ""}.`, copyHelps: false };
    }
    const dropped = repair.packetsDropped > 0
        ? `, which drops ${repair.packetsDropped} packet entr${repair.packetsDropped === 1 ? "y" : "ies"}` : "";
    if (record.damage && !repair.changes) {
        return { text: "Damaged: KELDOR's repair would leave it as it is, so a copy would not help.", copyHelps: false };
    }
    if (record.damage) return { text: `Damaged: a repaired copy is below${dropped}.`, copyHelps: true };
    return { text: repair.changes ? `Sound: no repair needed (KELDOR's copy is one click away${dropped}).`
        : "Sound: no repair needed.", copyHelps: false };
}

// KELDOR's console lines as a person reads them: without the bells it rings,
// and with the names of the user's file and its copy, not the page's own.
function inUserWords(line, item) {
    return line.replace(/[\x00-\x1f\x7f]/g, "").replaceAll(kRepairInput, item.name)
        .replaceAll(kRepairOutput, fixedName(item.name));
}

// wpcheck's salvaged copy, where it wrote one of its own: first, with
// what it changed.
function salvagedParts(item, outcome) {
    if (!salvaged(outcome)) return [];
    item.copy = { name: salvagedName(item.name), bytes: outcome.bytes };
    const url = URL.createObjectURL(new Blob([outcome.bytes], { type: "application/octet-stream" }));
    const changes = outcome.salvage.changes.map((change) => change.change.replaceAll("-", " ") + ` (${change.why})`);
    const name = ownName(salvagedName(item.name));
    return [element("a", { class: "download", href: url, download: name },
        `Download the salvaged copy (${name}, ${outcome.bytes.length} bytes)`),
    element("p", { class: "salvage" }, `The file's own bytes, with its prefix mended: ${changes.join("; ")}.`)];
}

async function repairInto(item) {
    const place = item.section.querySelector(".repair");
    // The copy a link gave before is let go with it.
    for (const old of place.querySelectorAll("a[download]")) URL.revokeObjectURL(old.href);
    const working = element("p", {}, "Repairing…");
    place.replaceChildren(working);
    item.copy = null;
    const chosen = letters();
    // A big file's repair says how far it has got.
    const told = (what) => (part) => {
        working.textContent = `${what}… ${Math.round(part * 100)} %`;
    };
    const repaired = await tools.repair(item.bytes, chosen, told("Repairing"));
    const parts = item.damaged
        ? salvagedParts(item, await tools.salvage(item.name, item.bytes, chosen, told("Repairing: salvaging"))) : [];
    if (repaired.bytes !== null && repaired.exitCode === 0) {
        const url = URL.createObjectURL(new Blob([repaired.bytes], { type: "application/octet-stream" }));
        const name = ownName(fixedName(item.name));
        const words = `${name}, ${repaired.bytes.length} bytes`;
        // Offered plainly where it helps (a damaged file), else one click away.
        if (item.copyHelps && parts.length === 0) {
            item.copy = { name: fixedName(item.name), bytes: repaired.bytes };
            parts.push(element("a", { class: "download", href: url, download: name },
                `Download the repaired copy (${words})`));
        } else {
            const why = parts.length > 0 ? "KELDOR's own copy, which is still damaged" : "KELDOR's copy, though none is needed";
            parts.push(element("details", { class: "copy" }, element("summary", {}, why),
                element("a", { href: url, download: name }, `Download it (${words})`)));
        }
    } else {
        parts.push(element("p", {}, "KELDOR wrote no repaired copy."));
    }
    const options = chosen === "" ? "no options" : `options ${chosen}`;
    parts.push(element("details", { class: "said" }, element("summary", {}, `What KELDOR said (${options})`),
        element("pre", { class: "messages", tabindex: "0" }, repaired.messages.map((line) => inUserWords(line, item)).join("\n"))));
    place.replaceChildren(...parts);
    showOverview();
}

// Where several files are shown, a table of them first: each one's name,
// verdict and the copy offered, and every copy at once as a zip.
function showOverview() {
    const rows = shown.map((item) => {
        const link = item.section.querySelector("a.download");
        const copy = link === null ? "None offered" : element("a", { href: link.href, download: link.getAttribute("download") },
            link.getAttribute("download"));
        return element("tr", {}, element("td", {}, item.name), element("td", {}, item.verdict), element("td", {}, copy));
    });
    overview.querySelector("tbody").replaceChildren(...rows);
    overview.hidden = shown.length < 2;
    document.getElementById("all").disabled = !shown.some((item) => item.copy);
}

// Every copy offered, in one zip, a member's at its path below its
// container's name; a name met twice gets its number.
function allCopies() {
    const files = {};
    for (const item of shown) {
        if (!item.copy) continue;
        let name = item.copy.name.replaceAll("#", "/");
        for (let n = 2; name in files; ++n) name = `${n}-${item.copy.name.replaceAll("#", "/")}`;
        files[name] = item.copy.bytes;
    }
    return zipSync(files, { level: 6 });
}

async function show(name, bytes) {
    const section = element("section", { class: "file" }, element("h2", {}, name));
    results.append(section);
    const [record, report, svg] = await Promise.all([
        tools.check(name, bytes), tools.report(name, bytes), tools.map(name, bytes)]);
    // A damaged document or setup file: what wpcheck's salvage makes of it.
    const damaged = record.damage === true && record.repair !== null;
    const verdict = verdictOf(record, damaged ? await tools.salvage(name, bytes, letters()) : null);
    const item = { name, bytes, section, copyHelps: verdict.copyHelps, damaged, verdict: verdict.text, copy: null };
    section.append(element("p", { class: "verdict" }, verdict.text));
    section.append(element("p", { class: "summary" }, summaryOf(record)));
    section.append(findingsOf(record));
    section.append(element("div", { class: "repair" }));
    // Boxes that scroll take the keyboard's focus, so that they can be scrolled without a mouse.
    if (svg !== null) section.append(element("div", { class: "picture", tabindex: "0" }, pictureOf(svg)));
    // A printer file's name and fonts, as VOLUGANT lists them.
    if (record.wpc && kPrinterFileTypes.has(record.fileType?.code)) {
        const listed = await tools.fonts(name, bytes);
        section.append(element("details", { class: "fonts", open: "" }, element("summary", {}, "VOLUGANT's printer and fonts"),
            element("pre", { class: "listing", tabindex: "0" }, listed.text)));
    }
    section.append(element("details", { class: "full-report", open: "" }, element("summary", {}, "TAMBRIL's report"),
        element("pre", { class: "report", tabindex: "0" }, report)));
    // KELDOR itself tells which files it repairs (documents and setup files).
    shown.push(item);
    await repairInto(item);
}

function sizeInWords(bytes) {
    if (bytes < 1024) return `${bytes} bytes`;
    if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
    return `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
}

// A zip's members, each a file of its own ("letters.zip#A.WP"), where it
// opens within the bounds; null where it is no zip the page opens.
function zipMembers(name, bytes) {
    if (bytes.length < 4 || bytes[0] !== 0x50 || bytes[1] !== 0x4B || bytes[2] !== 3 || bytes[3] !== 4) return null;
    let members = 0;
    let total = 0;
    try {
        const opened = unzipSync(bytes, {
            filter: (file) => !file.name.endsWith("/") && ++members <= kMostMembers && (total += file.originalSize) <= kMostZipBytes,
        });
        if (members > kMostMembers || total > kMostZipBytes) return null;
        return Object.entries(opened).map(([member, data]) => [`${name}#${member}`, data]);
    } catch {
        return null;
    }
}

async function take(fileList) {
    const files = [...fileList];
    if (files.length === 0) return;
    for (const [index, file] of files.entries()) {
        // Where the work has got, for a big file or many: the programs run
        // apart from the page, which stays free meanwhile.
        const place = files.length > 1 ? `${index + 1} of ${files.length}: ` : "";
        status.textContent = `Reading ${place}${file.name} (${sizeInWords(file.size)})…`;
        try {
            const bytes = new Uint8Array(await file.arrayBuffer());
            for (const [name, data] of zipMembers(file.name, bytes) ?? [[file.name, bytes]]) {
                status.textContent = `Checking ${place}${name} (${sizeInWords(data.length)})…`;
                await show(name, data);
            }
        } catch (failure) {
            results.append(element("section", { class: "file" }, element("h2", {}, file.name),
                element("p", {}, `This file could not be read: ${failure.message}`)));
        }
    }
    status.textContent = `${shown.length} file${shown.length === 1 ? "" : "s"} shown.`;
}

picker.addEventListener("change", async () => {
    await take(picker.files);
    // Emptied, so that the same file picked again is taken again.
    picker.value = "";
});
// Files dropped anywhere on the window are taken, not opened by the browser.
for (const kind of ["dragenter", "dragover"]) {
    window.addEventListener(kind, (event) => {
        event.preventDefault();
        drop.classList.add("over");
    });
}
window.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) drop.classList.remove("over");
});
window.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    take(event.dataTransfer.files);
});
// Clearing lets every file and its copies go.
document.getElementById("clear").addEventListener("click", () => {
    for (const link of results.querySelectorAll("a[download]")) URL.revokeObjectURL(link.href);
    results.replaceChildren();
    shown.length = 0;
    showOverview();
    status.textContent = "Ready: pick or drop files.";
});
document.getElementById("all").addEventListener("click", () => {
    const url = URL.createObjectURL(new Blob([allCopies()], { type: "application/zip" }));
    const link = element("a", { href: url, download: "copies.zip" });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
});
document.getElementById("letters").addEventListener("change", async () => {
    for (const item of shown) await repairInto(item);
});

tools.ready.then(() => {
    status.textContent = "Ready: pick or drop files.";
    document.body.dataset.ready = "true";
}, (failure) => {
    status.textContent = `The programs could not be loaded: ${failure.message}`;
});
