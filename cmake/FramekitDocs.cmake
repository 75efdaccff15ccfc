# The API reference: `cmake --build build --target docs` runs Doxygen over the installed
# headers and writes HTML to build/docs/html. Any warning in a folder of
# FRAMEKIT_DOCS_CHECKED_DIRS fails the target; the other folders' undocumented names are
# counted and printed, so folders can be turned on one at a time: add a folder here once
# every header in it is documented.
set(FRAMEKIT_DOCS_CHECKED_DIRS
  core windowed direct screen widgets platform/game platform/interface platform/app
  platform/server platform/kernel platform/support)

find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "docs: Doxygen not found, API reference skipped")
  return()
endif()

set(FRAMEKIT_DOCS_OUTPUT ${CMAKE_BINARY_DIR}/docs)
set(FRAMEKIT_DOCS_WARNINGS ${FRAMEKIT_DOCS_OUTPUT}/warnings.log)
set(FRAMEKIT_DOCS_INPUT "")
foreach(dir IN LISTS FRAMEKIT_PUBLIC_DIRS)
  string(APPEND FRAMEKIT_DOCS_INPUT " \"${CMAKE_SOURCE_DIR}/${dir}\"")
endforeach()
set(FRAMEKIT_DOCS_INCLUDE_DIRS "${FRAMEKIT_DOCS_INPUT}")
configure_file(${CMAKE_SOURCE_DIR}/docs/Doxyfile.in ${FRAMEKIT_DOCS_OUTPUT}/Doxyfile @ONLY)

add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${FRAMEKIT_DOCS_WARNINGS} ${FRAMEKIT_DOCS_OUTPUT}/html
  COMMAND ${DOXYGEN_EXECUTABLE} ${FRAMEKIT_DOCS_OUTPUT}/Doxyfile
  COMMAND ${CMAKE_COMMAND}
    -DWARNINGS=${FRAMEKIT_DOCS_WARNINGS}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    "-DPUBLIC_DIRS=${FRAMEKIT_PUBLIC_DIRS}"
    "-DCHECKED_DIRS=${FRAMEKIT_DOCS_CHECKED_DIRS}"
    -P ${CMAKE_SOURCE_DIR}/cmake/FramekitDocsCheck.cmake
  WORKING_DIRECTORY ${FRAMEKIT_DOCS_OUTPUT}
  COMMENT "Building the API reference in ${FRAMEKIT_DOCS_OUTPUT}/html"
  VERBATIM)
