# One static library per layer of src/. A layer sees only its own headers and those of the
# layers it links: its include root holds just a link to its own folder, so an include that
# reaches up a layer does not compile.
function(qmv_add_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;LINKS")
    add_library(qmv_${name} STATIC ${LAYER_SOURCES})
    set(root ${CMAKE_BINARY_DIR}/layers/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
    target_include_directories(qmv_${name} PUBLIC ${root})
    target_link_libraries(qmv_${name} PUBLIC ${LAYER_LINKS} PRIVATE qmv_warnings)
endfunction()
