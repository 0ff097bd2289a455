# cmake -DSOURCE=checkout -DOUT=revision.cpp -P TovRevision.cmake
# Records the source revision the build is made from (its commit, 12 hex
# digits; "unknown" outside a git checkout) as version::k_commit. Run at
# every build; the file is written only when the revision changed, so that
# only it compiles again and only after a new commit.
execute_process(COMMAND git -C ${SOURCE} rev-parse --short=12 HEAD
  OUTPUT_VARIABLE _revision OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _status ERROR_QUIET)
if(NOT _status EQUAL 0 OR NOT _revision MATCHES "^[0-9a-f]+$")
  set(_revision "unknown")
endif()
set(_text "// Made at build time by cmake/TovRevision.cmake.\n#include \"base/version.hpp\"\n\nnamespace tov::version {\nconst std::string_view k_commit = \"${_revision}\";\n} // namespace tov::version\n")
set(_old "")
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE ${OUT} "${_text}")
endif()
