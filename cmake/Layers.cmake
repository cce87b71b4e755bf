# One static library per layer of src/, linked only to the layers that layer may use. A layer is a
# top folder of src/, or a subfolder with a row of its own (framework/gtk, the framework on GTK,
# above the portable rest of framework/). The table is tests/lint/layers's MAY_USE, read here,
# and the same script lays out what each library's compiler sees, so the build and the lint
# cannot disagree.
#
# A library compiles against a view of src/ made of links to its own folder and the folders it
# may use (<build>/layers/<layer>/src/<used> -> src/<used>), never against src/ itself: an
# include of a folder above it finds no file and fails to compile, and so does an include that
# reaches such a folder through a header of a folder it may use. A folder with a layer of its
# own inside is linked entry by entry without it, so the portable framework/ does not see
# framework/gtk/. The view's path ends in src/ because clang-tidy's header filter knows our
# headers by that segment. Beside the view, <build>/layers/<layer>/refused holds a stub for each
# header of a third-party package that the layer may not use and that sits in the compiler's
# own include folders (libcurl, OpenSSL, SQLite, zlib, nlohmann/json, X11, EGL, GoogleTest,
# ...): it is searched first, and stops the compiler with an #error that names the include. The packages
# that pkg-config finds (GTK, WebKitGTK, GLib, the tray indicator) sit in folders of their own
# that only the libraries linking them have on their include path. What neither can stop, a
# quoted "../x/y.h" that the compiler resolves beside the including file, the OS's headers in
# the system's own folder, which the C++ library itself includes, and a package that the table
# allows only a subfolder of a library (SQLite in framework/plugins/), tests/lint/layers stops:
# it runs before any library compiles and fails the build.
#
# Each header also compiles alone, in its own library's view (an object library per layer,
# <library>_headers, built with the rest), so a header that leans on an include it does not make
# itself fails the build.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(HALVORN_LAYERS_LINT "${PROJECT_SOURCE_DIR}/tests/lint/layers")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${HALVORN_LAYERS_LINT}")
execute_process(COMMAND "${Python3_EXECUTABLE}" "${HALVORN_LAYERS_LINT}" --table
    OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "tests/lint/layers --table failed")
endif()
string(REPLACE "\n" ";" table "${table}")
set(HALVORN_LAYER_ROWS "")
foreach(row ${table})
    string(REGEX MATCH "^([a-z_/]+):(.*)$" row "${row}")
    string(STRIP "${CMAKE_MATCH_2}" used)
    string(REPLACE " " ";" used "${used}")
    string(REPLACE "/" "_" id "${CMAKE_MATCH_1}")
    set(HALVORN_MAY_USE_${id} "${used}")
    list(APPEND HALVORN_LAYER_ROWS "${CMAKE_MATCH_1}")
endforeach()
execute_process(COMMAND "${Python3_EXECUTABLE}" "${HALVORN_LAYERS_LINT}" --views "${CMAKE_BINARY_DIR}/layers"
    ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "tests/lint/layers --views failed")
endif()

file(GLOB_RECURSE HALVORN_LAYERED_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false
    "${PROJECT_SOURCE_DIR}/src/*.h" "${PROJECT_SOURCE_DIR}/src/*.hh" "${PROJECT_SOURCE_DIR}/src/*.hpp"
    "${PROJECT_SOURCE_DIR}/src/*.hxx" "${PROJECT_SOURCE_DIR}/src/*.inc" "${PROJECT_SOURCE_DIR}/src/*.inl"
    "${PROJECT_SOURCE_DIR}/src/*.ipp" "${PROJECT_SOURCE_DIR}/src/*.tpp" "${PROJECT_SOURCE_DIR}/src/*.c"
    "${PROJECT_SOURCE_DIR}/src/*.cc" "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.cxx")
set(HALVORN_LAYERS_STAMP "${CMAKE_BINARY_DIR}/layers/checked.stamp")
add_custom_command(OUTPUT "${HALVORN_LAYERS_STAMP}"
    COMMAND "${Python3_EXECUTABLE}" "${HALVORN_LAYERS_LINT}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${HALVORN_LAYERS_STAMP}"
    DEPENDS "${HALVORN_LAYERS_LINT}" ${HALVORN_LAYERED_FILES}
    COMMENT "Checking the layers of src/ (tests/lint/layers)"
    VERBATIM)
add_custom_target(halvorn_layers DEPENDS "${HALVORN_LAYERS_STAMP}")
# Every header compiled alone, for a run by hand; the build compiles them anyway.
add_custom_target(halvorn_headers_alone)

# The files of a layer under src/<row>: subfolders included, those of a layer further down and
# platform folders of other systems left out.
function(halvorn_layer_files out row)
    set(patterns "")
    foreach(pattern ${ARGN})
        list(APPEND patterns "${PROJECT_SOURCE_DIR}/src/${row}/${pattern}")
    endforeach()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
    list(FILTER files EXCLUDE REGEX "/src/platform/windows/")
    foreach(other ${HALVORN_LAYER_ROWS})
        string(FIND "${other}" "${row}/" at)
        if(at EQUAL 0)
            list(FILTER files EXCLUDE REGEX "/src/${other}/")
        endif()
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# halvorn_layer(<row> [TARGET <name>] [PUBLIC|PRIVATE <third-party target>...])
# Defines the library of a layer (halvorn_<row>, "/" as "_", unless TARGET names it) from every
# .cpp of the layer, the object library that compiles each of its headers alone, their view of
# src/ and their refusals. The rest are the layer's own third-party links: PUBLIC where its
# headers include the package, PRIVATE otherwise, so the package's headers go no further up. The
# links to the layers it may use are made by halvorn_layers_complete(), once every group is known.
function(halvorn_layer row)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TARGET" "")
    if(NOT row IN_LIST HALVORN_LAYER_ROWS)
        message(FATAL_ERROR "src/${row} has no row in tests/lint/layers's MAY_USE")
    endif()
    string(REPLACE "/" "_" id "${row}")
    set(target halvorn_${id})
    if(arg_TARGET)
        set(target ${arg_TARGET})
    endif()
    set_property(GLOBAL PROPERTY HALVORN_LAYER_TARGET_${id} ${target})
    set(view "${CMAKE_BINARY_DIR}/layers/${id}/src")
    set(refused "${CMAKE_BINARY_DIR}/layers/${id}/refused")

    halvorn_layer_files(sources ${row} "*.cpp")
    add_library(${target} STATIC ${sources})
    set(compiled ${target})
    if(HALVORN_HEADERS_ALONE)
        halvorn_layer_files(headers ${row} "*.h")
        set(alone "")
        foreach(header ${headers})
            file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}/src" "${header}")
            set(file "${CMAKE_BINARY_DIR}/headers_alone/${name}.cpp")
            file(CONFIGURE OUTPUT "${file}" CONTENT "#include \"${name}\"\n")
            list(APPEND alone "${file}")
        endforeach()
        if(alone)
            add_library(${target}_headers OBJECT ${alone})
            add_dependencies(halvorn_headers_alone ${target}_headers)
            list(APPEND compiled ${target}_headers)
        endif()
    endif()
    set_property(GLOBAL PROPERTY HALVORN_LAYER_COMPILED_${id} ${compiled})
    foreach(each ${compiled})
        target_include_directories(${each} BEFORE PRIVATE "${view}" "${refused}")
        add_dependencies(${each} halvorn_layers)
        if(arg_UNPARSED_ARGUMENTS)
            target_link_libraries(${each} ${arg_UNPARSED_ARGUMENTS})
        endif()
    endforeach()
endfunction()

# halvorn_layer_group(<name> <row>...)
# One library, <name>, for layers whose libraries resolve each other's symbols at the final
# link: framework/gtk implements what the portable framework's headers declare (the app, its
# windows, the IPC bridge, the task runtime), as platform/linux implements platform/'s. Neither
# library links the other; a layer above links the group, whose libraries the linker searches
# together.
function(halvorn_layer_group name)
    set(targets "")
    foreach(row ${ARGN})
        string(REPLACE "/" "_" id "${row}")
        get_property(target GLOBAL PROPERTY HALVORN_LAYER_TARGET_${id})
        if(NOT target)
            message(FATAL_ERROR "halvorn_layer_group(${name}): src/${row} has no library yet")
        endif()
        list(APPEND targets ${target})
        set_property(GLOBAL PROPERTY HALVORN_LAYER_GROUP_${id} ${name})
    endforeach()
    list(JOIN targets "," targets)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE "$<LINK_GROUP:RESCAN,${targets}>")
endfunction()

# Called once every layer has its library: links each to the layers it may use (a group's
# library where the used layer is in one), and stops when a top folder of src/ or a row of the
# table has no library, which would be left out of the program without a word.
function(halvorn_layers_complete)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/src/*")
    foreach(folder ${entries})
        if(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/src/${folder}" AND NOT folder IN_LIST HALVORN_LAYER_ROWS)
            message(FATAL_ERROR "src/${folder} has no library: add halvorn_layer(${folder} ...) to CMakeLists.txt")
        endif()
    endforeach()
    foreach(row ${HALVORN_LAYER_ROWS})
        string(REPLACE "/" "_" id "${row}")
        get_property(compiled GLOBAL PROPERTY HALVORN_LAYER_COMPILED_${id})
        if(NOT compiled)
            message(FATAL_ERROR "src/${row} has no library: add halvorn_layer(${row} ...) to CMakeLists.txt")
        endif()
        get_property(group GLOBAL PROPERTY HALVORN_LAYER_GROUP_${id})
        foreach(used ${HALVORN_MAY_USE_${id}})
            string(REPLACE "/" "_" used_id "${used}")
            get_property(used_group GLOBAL PROPERTY HALVORN_LAYER_GROUP_${used_id})
            if(used_group)
                if(used_group STREQUAL group)
                    continue()
                endif()
                set(library ${used_group})
            else()
                get_property(library GLOBAL PROPERTY HALVORN_LAYER_TARGET_${used_id})
            endif()
            foreach(each ${compiled})
                target_link_libraries(${each} PRIVATE ${library})
            endforeach()
        endforeach()
    endforeach()
endfunction()
