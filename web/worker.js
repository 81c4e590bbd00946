// The programs' runs, off the page's own thread, so that a big file keeps
// no click or scroll waiting: each message names a function of tools.js and
// its arguments, and the answer carries its result or its failure's words.
import * as tools from "./tools.js";

tools.ready.then(() => self.postMessage({ ready: true }), (failure) => self.postMessage({ ready: false, error: failure.message }));

// Those that read a whole file (a repair, a salvage) tell how far they
// have got as they go.
const watched = new Set(["repair", "salvage"]);

self.addEventListener("message", async ({ data: { id, call, args } }) => {
    try {
        if (watched.has(call)) args.push((part) => self.postMessage({ id, progress: part }));
        self.postMessage({ id, result: await tools[call](...args) });
    } catch (failure) {
        self.postMessage({ id, error: failure instanceof Error ? failure.message : String(failure) });
    }
});
