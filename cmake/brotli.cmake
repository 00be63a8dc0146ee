# Brotli's decoder and common parts, cross-compiled from Debian's source package,
# which scripts/setup unpacks into .cache/brotli. Third-party code: built without
# our warnings-as-errors. Include once; gives the target brotlidec_static.
if(TARGET brotlidec_static)
  return()
endif()

set(TOLVANE_BROTLI_DIR ${CMAKE_SOURCE_DIR}/.cache/brotli CACHE PATH "Unpacked Brotli source")
if(NOT EXISTS ${TOLVANE_BROTLI_DIR}/c/dec/decode.c)
  message(FATAL_ERROR "Brotli source not found in ${TOLVANE_BROTLI_DIR}: run scripts/setup")
endif()

add_library(brotlidec_static STATIC
  ${TOLVANE_BROTLI_DIR}/c/common/constants.c
  ${TOLVANE_BROTLI_DIR}/c/common/context.c
  ${TOLVANE_BROTLI_DIR}/c/common/dictionary.c
  ${TOLVANE_BROTLI_DIR}/c/common/platform.c
  ${TOLVANE_BROTLI_DIR}/c/common/transform.c
  ${TOLVANE_BROTLI_DIR}/c/dec/bit_reader.c
  ${TOLVANE_BROTLI_DIR}/c/dec/decode.c
  ${TOLVANE_BROTLI_DIR}/c/dec/huffman.c
  ${TOLVANE_BROTLI_DIR}/c/dec/state.c)
# Its headers are the library's, not ours: mark them as system headers so that
# our strict warnings do not apply to them.
target_include_directories(brotlidec_static SYSTEM PUBLIC ${TOLVANE_BROTLI_DIR}/c/include)
set_target_properties(brotlidec_static PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE OFF)
target_compile_options(brotlidec_static PRIVATE -w)
