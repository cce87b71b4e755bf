# One static library per top folder of src/ (halvorn_<folder>), linked only to the folders that
# folder may use. The table is tests/lint/layers's MAY_USE, read here, so the build and the lint
# cannot disagree.
#
# A library compiles against a view of src/ made of links to its own folder and the folders it
# may use (<build>/layers/<folder>/src/<used> -> src/<used>), never against src/ itself: an
# include of a folder above it finds no file and fails to compile. The view's path ends in src/
# because clang-tidy's header filter knows our headers by that segment. What a view cannot stop,
# a quoted "../x/y.h" that the compiler resolves beside the including file, and X11 or EGL from
# the system's own include folder, tests/lint/layers stops: it runs before any library compiles
# and fails the build.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(HALVORN_LAYERS_LINT "${PROJECT_SOURCE_DIR}/tests/lint/layers")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${HALVORN_LAYERS_LINT}")
execute_process(COMMAND "${Python3_EXECUTABLE}" "${HALVORN_LAYERS_LINT}" --table
    OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "tests/lint/layers --table failed")
endif()
string(REPLACE "\n" ";" table "${table}")
foreach(row ${table})
    string(REGEX MATCH "^([a-z_]+):(.*)$" row "${row}")
    string(STRIP "${CMAKE_MATCH_2}" used)
    string(REPLACE " " ";" used "${used}")
    set(HALVORN_MAY_USE_${CMAKE_MATCH_1} "${used}")
endforeach()

file(GLOB_RECURSE HALVORN_LAYERED_FILES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/*.h" "${PROJECT_SOURCE_DIR}/src/*.cpp")
set(HALVORN_LAYERS_STAMP "${CMAKE_BINARY_DIR}/layers/checked.stamp")
add_custom_command(OUTPUT "${HALVORN_LAYERS_STAMP}"
    COMMAND "${Python3_EXECUTABLE}" "${HALVORN_LAYERS_LINT}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${HALVORN_LAYERS_STAMP}"
    DEPENDS "${HALVORN_LAYERS_LINT}" ${HALVORN_LAYERED_FILES}
    COMMENT "Checking the layers of src/ (tests/lint/layers)"
    VERBATIM)
add_custom_target(halvorn_layers DEPENDS "${HALVORN_LAYERS_STAMP}")

# halvorn_layer(<folder> [PUBLIC|PRIVATE <third-party target>...])
# Defines halvorn_<folder> from every .cpp under src/<folder> (subfolders included, platform
# folders of other systems left out), its view of src/, and its links to the libraries of the
# folders it may use. The rest are the folder's own third-party links: PUBLIC where its headers
# include the package, PRIVATE otherwise, so the package's headers go no further up.
function(halvorn_layer folder)
    if(NOT DEFINED HALVORN_MAY_USE_${folder})
        message(FATAL_ERROR "src/${folder} has no row in tests/lint/layers's MAY_USE")
    endif()
    set(view "${CMAKE_BINARY_DIR}/layers/${folder}/src")
    # Links left from an older table go first; file(REMOVE) takes a link, not what it points at.
    file(GLOB stale LIST_DIRECTORIES true "${view}/*")
    if(stale)
        file(REMOVE ${stale})
    endif()
    file(MAKE_DIRECTORY "${view}")
    foreach(used ${folder} ${HALVORN_MAY_USE_${folder}})
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${used}" "${view}/${used}" SYMBOLIC)
    endforeach()

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
    list(FILTER sources EXCLUDE REGEX "/src/platform/windows/")
    add_library(halvorn_${folder} STATIC ${sources})
    target_include_directories(halvorn_${folder} PRIVATE "${view}")
    add_dependencies(halvorn_${folder} halvorn_layers)
    foreach(used ${HALVORN_MAY_USE_${folder}})
        target_link_libraries(halvorn_${folder} PRIVATE halvorn_${used})
    endforeach()
    if(ARGN)
        target_link_libraries(halvorn_${folder} ${ARGN})
    endif()
endfunction()

# Called once every folder has its library: a top folder of src/ without one would be left out of
# the program without a word (the lint names a folder missing from its table, not from CMake).
function(halvorn_layers_complete)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/src/*")
    foreach(folder ${entries})
        if(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/src/${folder}" AND NOT TARGET halvorn_${folder})
            message(FATAL_ERROR "src/${folder} has no library: add halvorn_layer(${folder} ...) to CMakeLists.txt")
        endif()
    endforeach()
endfunction()
