# Small child programs that the runner tests start. They are C sources, so the test's own *.cpp
# glob leaves them out.
file(GLOB system_helper_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/helpers/*.c")
set(system_helper_dir "${CMAKE_BINARY_DIR}/tests/system-helpers")
foreach(helper_src ${system_helper_sources})
    get_filename_component(helper_name "${helper_src}" NAME_WE)
    add_executable(system_helper_${helper_name} "${helper_src}")
    set_target_properties(system_helper_${helper_name} PROPERTIES
        OUTPUT_NAME "${helper_name}" RUNTIME_OUTPUT_DIRECTORY "${system_helper_dir}")
    add_dependencies(test_system system_helper_${helper_name})
endforeach()
target_compile_definitions(test_system PRIVATE SYSTEM_HELPERS="${system_helper_dir}")
if(TARGET powershell-standin)
    add_dependencies(test_system powershell-standin)
    target_compile_definitions(test_system PRIVATE POWERSHELL_STANDIN="$<TARGET_FILE:powershell-standin>")
endif()
