# Renders the manual page PAGE as HTML into OUTPUT, for the Windows package.
execute_process(COMMAND ${MANDOC} -T html -O man=%N.html ${PAGE} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "mandoc could not render ${PAGE}")
endif()
