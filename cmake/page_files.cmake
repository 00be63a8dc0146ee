# The page files: every file of ui/, compressed with the host's brotli command
# into a generated C++ source that the library tolvane_page_files compiles.

find_program(TOLVANE_BROTLI_COMMAND brotli REQUIRED)

set(TOLVANE_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
file(GLOB_RECURSE TOLVANE_UI_FILES CONFIGURE_DEPENDS ${TOLVANE_UI_DIR}/*)
set(TOLVANE_PAGE_FILES_CPP ${TOLVANE_GENERATED_DIR}/page_files.cpp)

add_custom_command(
  OUTPUT ${TOLVANE_PAGE_FILES_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_page_files.py
          ${TOLVANE_BROTLI_COMMAND} ${TOLVANE_UI_DIR} ${TOLVANE_PAGE_FILES_CPP}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_page_files.py ${TOLVANE_UI_FILES}
  COMMENT "Compressing the page files"
  VERBATIM)

tolvane_library(tolvane_page_files SOURCES ${TOLVANE_PAGE_FILES_CPP})
