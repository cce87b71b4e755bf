# The stand-ins under test.
halvorn_test_uses_winget_standin(test_tools)
if(TARGET cmd-standin)
    add_dependencies(test_tools cmd-standin)
    target_compile_definitions(test_tools PRIVATE CMD_STANDIN="$<TARGET_FILE:cmd-standin>")
endif()
if(TARGET control-standin)
    add_dependencies(test_tools control-standin)
    target_compile_definitions(test_tools PRIVATE CONTROL_STANDIN="$<TARGET_FILE:control-standin>")
endif()
# The stand-ins are started through the program's own runner (utils/).
target_link_libraries(test_tools PRIVATE halvorn_utils)
# The stand-in's languages: the whole program run in each of them, seconds a test, so the full
# tier runs them.
halvorn_tests_in_full_tier_only(StandinLanguage.*)
