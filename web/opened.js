// A classic script, which a browser runs from a file: page too: opened from
// a file rather than a server, the page's module and its programs cannot be
// loaded, and the status says so, and how to serve the folder.
if (location.protocol === "file:") {
    document.getElementById("status").textContent =
        "This page needs a web server: a browser loads its programs for no page opened from a file. " +
        "In its folder run python3 -m http.server 8000, then open http://localhost:8000/.";
}
