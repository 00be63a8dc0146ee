# The page files: every file of ui/, with the program's fixed values filled in
# (tools/fill_page_values.py), compressed with the host's brotli command into a
# generated C++ source that the library tolvane_page_files compiles.

find_program(TOLVANE_BROTLI_COMMAND brotli REQUIRED)

set(TOLVANE_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
file(GLOB_RECURSE TOLVANE_UI_FILES CONFIGURE_DEPENDS ${TOLVANE_UI_DIR}/*)
set(TOLVANE_PAGE_FILES_CPP ${TOLVANE_GENERATED_DIR}/page_files.cpp)
# The page as the program serves it; tests compare against this folder, so it is
# also made known to the top-level scope.
set(TOLVANE_PAGE_UI_DIR ${TOLVANE_GENERATED_DIR}/ui)
set(TOLVANE_PAGE_UI_DIR ${TOLVANE_PAGE_UI_DIR} PARENT_SCOPE)
set(TOLVANE_FIXED_VALUES_H ${CMAKE_SOURCE_DIR}/src/common/fixed_values.h)
set(TOLVANE_FILLED_UI_FILES)
foreach(file IN LISTS TOLVANE_UI_FILES)
  file(RELATIVE_PATH relative ${TOLVANE_UI_DIR} ${file})
  list(APPEND TOLVANE_FILLED_UI_FILES ${TOLVANE_PAGE_UI_DIR}/${relative})
endforeach()

add_custom_command(
  OUTPUT ${TOLVANE_FILLED_UI_FILES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/fill_page_values.py
          ${TOLVANE_FIXED_VALUES_H} ${TOLVANE_UI_DIR} ${TOLVANE_PAGE_UI_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/fill_page_values.py ${TOLVANE_FIXED_VALUES_H}
          ${TOLVANE_UI_FILES}
  COMMENT "Filling the fixed values into the page files"
  VERBATIM)

add_custom_command(
  OUTPUT ${TOLVANE_PAGE_FILES_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_page_files.py
          ${TOLVANE_BROTLI_COMMAND} ${TOLVANE_PAGE_UI_DIR} ${TOLVANE_PAGE_FILES_CPP}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_page_files.py ${TOLVANE_FILLED_UI_FILES}
  COMMENT "Compressing the page files"
  VERBATIM)

tolvane_library(tolvane_page_files SOURCES ${TOLVANE_PAGE_FILES_CPP})
