# cmake -DPROGRAM=path -DSYMBOLS=folder -P SplitDebug.cmake
# Moves a program's debug information into a file of its own: the program
# keeps a debug link to it and loses its debug sections, and the debug file
# goes into SYMBOLS/.build-id/xx/rest.debug, where crash reports look for it
# (and from where the release's symbols archive is made).
find_program(OBJCOPY objcopy REQUIRED)
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -n ${PROGRAM} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "Build ID: ([0-9a-f]+)" found "${notes}")
if(NOT found)
  message(FATAL_ERROR "${PROGRAM} has no build-id")
endif()
set(id ${CMAKE_MATCH_1})
string(SUBSTRING ${id} 0 2 head)
string(SUBSTRING ${id} 2 -1 rest)
set(debug ${PROGRAM}.debug)
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${PROGRAM} ${debug} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --strip-debug --add-gnu-debuglink=${debug} ${PROGRAM} COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY ${SYMBOLS}/.build-id/${head})
file(COPY_FILE ${debug} ${SYMBOLS}/.build-id/${head}/${rest}.debug)
