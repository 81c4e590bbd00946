# Fails when mandoc has anything to say of the manual pages in DOCS, even a
# note of style.
file(GLOB pages ${DOCS}/*.1)
execute_process(COMMAND mandoc -T lint ${pages} OUTPUT_VARIABLE notes ERROR_VARIABLE notes)
if(NOT notes STREQUAL "")
  message(FATAL_ERROR "${notes}")
endif()
