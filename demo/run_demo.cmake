# Makes the demonstration files and runs the programs on them.
file(REMOVE_RECURSE ${DEMO_DIR})
file(MAKE_DIRECTORY ${DEMO_DIR})
execute_process(COMMAND ${MAKE_DEMO_FILES} ${DEMO_DIR} COMMAND_ERROR_IS_FATAL ANY)

function(show title)
  message("")
  message("==== ${title}")
endfunction()

function(dump file)
  show("Prefix and text of ${file}")
  execute_process(COMMAND od -A d -t x1z -v ${DEMO_DIR}/${file})
endfunction()

dump(LETTER.DOC)
show("keldor LETTER.DOC FIXED.DOC")
execute_process(COMMAND ${KELDOR} LETTER.DOC FIXED.DOC WORKING_DIRECTORY ${DEMO_DIR})
dump(FIXED.DOC)
message("")
message("The demonstration files are in ${DEMO_DIR}")
