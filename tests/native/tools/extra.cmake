# The stand-ins under test.
halvorn_test_uses_winget_standin(test_tools)
if(TARGET cmd-standin)
    add_dependencies(test_tools cmd-standin)
    target_compile_definitions(test_tools PRIVATE CMD_STANDIN="$<TARGET_FILE:cmd-standin>")
endif()
