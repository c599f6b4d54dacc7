# Run at install time, after every other install rule: each DLL installed so far ships
# stripped, and its debug information goes to <prefix>/symbols/<name>.debug, named by the
# DLL's debug link together with the file's CRC, so a debugger finds and checks it.
# Expects QMV_OBJCOPY, the target's objcopy.
set(symbols_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/symbols")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    if(NOT installed MATCHES "\\.dll$")
        continue()
    endif()
    get_filename_component(name "${installed}" NAME)
    set(debug_file "${symbols_dir}/${name}.debug")
    file(MAKE_DIRECTORY "${symbols_dir}")
    message(STATUS "Splitting debug information: ${debug_file}")
    execute_process(COMMAND "${QMV_OBJCOPY}" --only-keep-debug "${installed}" "${debug_file}"
                    RESULT_VARIABLE kept)
    if(NOT kept EQUAL 0)
        message(FATAL_ERROR "objcopy could not copy the debug information of ${installed}")
    endif()
    execute_process(COMMAND "${QMV_OBJCOPY}" --strip-all "--add-gnu-debuglink=${debug_file}"
                            "${installed}" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
        message(FATAL_ERROR "objcopy could not strip ${installed}")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${debug_file}")
endforeach()
