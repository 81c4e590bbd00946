# Puts the page together in SITE: its own files, the .wasm programs, the
# shim's modules and fflate's browser module (zip files made and opened),
# each with its licence.
file(MAKE_DIRECTORY ${SITE}/vendor/browser_wasi_shim ${SITE}/vendor/fflate)
file(COPY ${FILES} ${PROGRAMS} DESTINATION ${SITE})
file(GLOB modules ${SHIM}/dist/*.js)
file(GLOB licences ${SHIM}/LICENSE*)
file(COPY ${modules} ${licences} DESTINATION ${SITE}/vendor/browser_wasi_shim)
file(COPY ${FFLATE}/esm/browser.js ${FFLATE}/LICENSE DESTINATION ${SITE}/vendor/fflate)
# The page's scripts are modules; this tells Node.js so too (its tests load
# them from here), which takes a .js file for a script without it.
file(WRITE ${SITE}/package.json "{\"type\": \"module\"}\n")
