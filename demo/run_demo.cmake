# Makes the demonstration files and runs the programs on them, each step
# with a sentence on what to look at.
file(REMOVE_RECURSE ${DEMO_DIR})
file(MAKE_DIRECTORY ${DEMO_DIR})
execute_process(COMMAND ${MAKE_DEMO_FILES} ${DEMO_DIR} COMMAND_ERROR_IS_FATAL ANY)

set(banner_shown FALSE)

# One step: the command, what to look at, and what the program printed. The
# three programs open with the same banner; it is shown the first time only.
function(step command look)
  message("")
  message("==== ${command}")
  message("${look}")
  message("")
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${DEMO_DIR}
    OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
  if(banner_shown)
    string(REGEX REPLACE "^[A-Z]+ (-- )?Version [^\n]*\n([ ]+[^\n]*\n)*\n" "" printed "${printed}")
  endif()
  set(banner_shown TRUE PARENT_SCOPE)
  string(REGEX REPLACE "\n+$" "" printed "${printed}")
  message("${printed}")
endfunction()

step("tambril LETTER.DOC"
  "A damaged letter: its text begins at 12D hex, behind a deleted packet, font
and printer packets made for another machine, a formatter hash table and a
packet type nothing names."
  ${TAMBRIL} LETTER.DOC)
step("keldor LETTER.DOC FIXED.DOC"
  "KELDOR writes a new copy with a rebuilt prefix; LETTER.DOC stays as it was."
  ${KELDOR} LETTER.DOC FIXED.DOC)
step("tambril FIXED.DOC"
  "The repaired copy: the summary, the flags and the style stay, the other five
packets are gone, and the text now begins at 74 hex."
  ${TAMBRIL} FIXED.DOC)
step("keldor SETUP.FIL FIXED.FIL"
  "A setup file, whose middle packet of three is a deleted one."
  ${KELDOR} SETUP.FIL FIXED.FIL)
step("tambril FIXED.FIL"
  "Its repaired copy: the deleted packet is gone, the two others stay."
  ${TAMBRIL} FIXED.FIL)
step("volugant LASER.PRS"
  "A printer resource file: the printer's name and its three fonts."
  ${VOLUGANT} LASER.PRS)
if(DOSDIR)
  step("dosdir"
    "The folder as the programs see it: the long host name \"Letter to a friend.wp5\"
has the short name LETTER~1.WP5."
    ${DOSDIR})
endif()
step("keldor LETTER~1.WP5 FRIEND.WP5"
  "The long-named file, reached by its short name, is repaired like LETTER.DOC."
  ${KELDOR} LETTER~1.WP5 FRIEND.WP5)
if(WPCHECK)
  step("wpcheck --format text LETTER.DOC FIXED.DOC"
    "The archive companion says it in words: what each file is, what is wrong
(the deleted packet is a note, not damage), and what KELDOR would change."
    ${WPCHECK} --format text LETTER.DOC FIXED.DOC)
  step("keldor LOST.DOC FOUND.DOC"
    "A letter whose first index block leads past the end of the file: KELDOR
stops as it reads there, and leaves no copy."
    ${KELDOR} LOST.DOC FOUND.DOC)
  step("wpcheck --format text --reader --repair-into salvaged LOST.DOC"
    "wpcheck salvages it instead: the chain ends at the block that leads astray,
the text stays as it was, and libwpd (LibreOffice's reader of WordPerfect)
opens the copy, salvaged/LOST.DOC, where it could not open the file."
    ${WPCHECK} --format text --reader --repair-into salvaged LOST.DOC)
  step("wpcheck --format csv -r ."
    "The whole folder, long names as they are, one row a file for a spreadsheet."
    ${WPCHECK} --format csv -r .)
endif()
message("")
message("The demonstration files are in ${DEMO_DIR}")
