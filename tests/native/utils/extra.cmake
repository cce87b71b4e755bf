# The runner and cmd_exec tests start the helper programs.
halvorn_test_uses_system_helpers(test_utils)
# The file icon tests also ask the service's get_file_icon.
target_link_libraries(test_utils PRIVATE halvorn_service)
