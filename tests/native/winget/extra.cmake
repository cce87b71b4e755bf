# Switching the source starts PowerShell (its stand-in here), which runs the print_args helper as
# winget; the detached start runs the child helper.
halvorn_test_uses_system_helpers(test_winget)
if(TARGET powershell-standin)
    add_dependencies(test_winget powershell-standin)
    target_compile_definitions(test_winget PRIVATE POWERSHELL_STANDIN="$<TARGET_FILE:powershell-standin>")
endif()
# The download tests start their downloads through the service's download command.
target_link_libraries(test_winget PRIVATE halvorn_service)
