# Delay-loaded system DLLs. Under Wine every DLL a program imports is loaded at
# start with everything it imports in turn: WinHTTP brings its proxy script
# engine (ole32, oleaut32, rpcrt4) and crypt32 brings bcrypt and the Unix TLS
# libraries, several megabytes resident in a tray run that, at rest, makes no
# request and reads no token. A delay-import library binds each function on its
# first call instead (the helper, __delayLoadHelper2, is the toolchain's own).
#
# tolvane_delay_import(<target> <def file>) makes an imported library <target>
# from a .def file naming the DLL and the functions the program calls. Whatever
# links it also links our failure hook (src/common/delay_load_failure_win.cpp),
# so a missing DLL or function fails the call instead of ending the process.
# The hook is asked for by name: only the helper refers to it, and the helper
# comes from libmingwex at the end of the link, too late to pull our object
# out of a library before it and early enough to take libmingwex's empty one.
find_program(TOLVANE_DLLTOOL ${TOOLCHAIN_PREFIX}-dlltool REQUIRED)

function(tolvane_delay_import target def_file)
  set(library ${CMAKE_BINARY_DIR}/delay_imports/lib${target}.a)
  add_custom_command(
    OUTPUT ${library}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delay_imports
    COMMAND ${TOLVANE_DLLTOOL} --machine i386:x86-64 --input-def ${def_file}
            --output-delaylib ${library}
    DEPENDS ${def_file}
    COMMENT "Delay-import library for ${target}")
  add_custom_target(${target}_library DEPENDS ${library})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${library}
    INTERFACE_LINK_LIBRARIES tolvane_common
    INTERFACE_LINK_OPTIONS "LINKER:--undefined=__pfnDliFailureHook2")
  add_dependencies(${target} ${target}_library)
endfunction()
