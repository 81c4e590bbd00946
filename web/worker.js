// The programs' runs, off the page's own thread, so that a big file keeps
// no click or scroll waiting: each message names a function of tools.js and
// its arguments, and the answer carries its result or its failure's words.
import * as tools from "./tools.js";

tools.ready.then(() => self.postMessage({ ready: true }), (failure) => self.postMessage({ ready: false, error: failure.message }));

self.addEventListener("message", async ({ data: { id, call, args } }) => {
    try {
        self.postMessage({ id, result: await tools[call](...args) });
    } catch (failure) {
        self.postMessage({ id, error: failure instanceof Error ? failure.message : String(failure) });
    }
});
