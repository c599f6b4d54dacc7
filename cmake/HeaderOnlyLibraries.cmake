# Debian's header-only CLI11 and nlohmann-json for the cross-compiled tools. The cross
# compiler must not see the host's /usr/include, so the two libraries' header folders are
# copied into the build at configure time and offered through one interface target.
set(QMV_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)
foreach(folder CLI nlohmann)
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup.sh")
    endif()
    file(COPY /usr/include/${folder} DESTINATION ${QMV_HEADER_ONLY_DIR})
endforeach()
add_library(qmvheaderonly INTERFACE)
target_include_directories(qmvheaderonly SYSTEM INTERFACE ${QMV_HEADER_ONLY_DIR})
