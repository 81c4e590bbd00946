# Makes the demonstration files and runs the programs on them.
file(REMOVE_RECURSE ${DEMO_DIR})
file(MAKE_DIRECTORY ${DEMO_DIR})
execute_process(COMMAND ${MAKE_DEMO_FILES} ${DEMO_DIR} COMMAND_ERROR_IS_FATAL ANY)

function(run title)
  message("")
  message("==== ${title}")
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${DEMO_DIR})
endfunction()

run("tambril *.* (before the repair)" ${TAMBRIL} "*.*")
run("keldor LETTER.DOC FIXED.DOC" ${KELDOR} LETTER.DOC FIXED.DOC)
run("keldor SETUP.FIL FIXED.FIL" ${KELDOR} SETUP.FIL FIXED.FIL)
run("tambril FIXED.* (after the repair)" ${TAMBRIL} "FIXED.*")
run("volugant LASER.PRS" ${VOLUGANT} LASER.PRS)
message("")
message("The demonstration files are in ${DEMO_DIR}")
