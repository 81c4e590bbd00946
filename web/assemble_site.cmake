# Puts the page together in SITE: its own files, the .wasm programs, and the
# shim's modules with their licences.
file(MAKE_DIRECTORY ${SITE}/vendor/browser_wasi_shim)
file(COPY ${FILES} ${PROGRAMS} DESTINATION ${SITE})
file(GLOB modules ${SHIM}/dist/*.js)
file(GLOB licences ${SHIM}/LICENSE*)
file(COPY ${modules} ${licences} DESTINATION ${SITE}/vendor/browser_wasi_shim)
# The page's scripts are modules; this tells Node.js so too (its tests load
# them from here), which takes a .js file for a script without it.
file(WRITE ${SITE}/package.json "{\"type\": \"module\"}\n")
