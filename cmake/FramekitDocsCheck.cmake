cmake_minimum_required(VERSION 3.25)

# Reads Doxygen's warnings log (WARNINGS) and fails if a warning concerns a header of a
# folder in CHECKED_DIRS; for every other public folder it prints how many names remain
# undocumented. It also fails when the front page is not the user's guide, or a page
# names a header by its source path. Run by the docs target (cmake/FramekitDocs.cmake)
# in the reference's output folder.
if(EXISTS ${WARNINGS})
  # A member shown in several classes (an inherited one) is reported once per class.
  file(STRINGS ${WARNINGS} lines)
  list(REMOVE_DUPLICATES lines)
else()
  set(lines "")
endif()

set(failures "")
foreach(dir IN LISTS PUBLIC_DIRS)
  set(count 0)
  set(undocumented 0)
  set(untagged 0)
  # Doxygen lists (and warns about) a header's free functions, enums, typedefs and
  # constants only when the header itself is documented: a header without \file would
  # pass with all of them undocumented.
  file(GLOB headers ${SOURCE_DIR}/${dir}/*.h)
  foreach(header IN LISTS headers)
    file(STRINGS ${header} tag REGEX "^/// .file$" LIMIT_COUNT 1)
    if(NOT tag)
      list(APPEND lines "${header}:1: warning: header has no '/// \\file' comment")
    endif()
  endforeach()
  foreach(line IN LISTS lines)
    if(line MATCHES "^${SOURCE_DIR}/${dir}/[^/]+:")
      math(EXPR count "${count} + 1")
      if(line MATCHES "is not documented")
        math(EXPR undocumented "${undocumented} + 1")
      elseif(line MATCHES "header has no")
        math(EXPR untagged "${untagged} + 1")
      endif()
      if(dir IN_LIST CHECKED_DIRS)
        list(APPEND failures "${line}")
      endif()
    endif()
  endforeach()
  if(dir IN_LIST CHECKED_DIRS)
    message(STATUS "docs: ${dir}: checked, ${count} warnings")
  else()
    message(STATUS "docs: ${dir}: not checked yet, ${undocumented} undocumented names, "
                   "${untagged} headers without \\file (their free names not counted)")
  endif()
endforeach()

# The front page is the user's guide, and headers are named as a client includes them,
# never by the source folder they come from.
if(EXISTS html/index.html)
  file(READ html/index.html front)
  if(NOT front MATCHES "<title>[^<]*user&#39;s guide")
    list(APPEND failures "html/index.html: the front page is not the user's guide")
  endif()
  file(GLOB pages html/*.html)
  foreach(page IN LISTS pages)
    file(STRINGS ${page} sources REGEX "(${SOURCE_DIR}|platform/[a-z]+/[A-Za-z]+\\.h)" LIMIT_COUNT 1)
    if(sources)
      list(APPEND failures "${page}: names a header by its source path: ${sources}")
    endif()
  endforeach()
endif()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "docs: warnings in checked folders:\n${text}")
endif()
