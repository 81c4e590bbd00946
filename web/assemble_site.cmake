# Puts the page together in SITE: its own files, the .wasm programs, and the
# shim's modules with their licences.
file(MAKE_DIRECTORY ${SITE}/vendor/browser_wasi_shim)
file(COPY ${FILES} ${PROGRAMS} DESTINATION ${SITE})
file(GLOB modules ${SHIM}/dist/*.js)
file(GLOB licences ${SHIM}/LICENSE*)
file(COPY ${modules} ${licences} DESTINATION ${SITE}/vendor/browser_wasi_shim)
