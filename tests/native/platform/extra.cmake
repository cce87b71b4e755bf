# The shell tests start a real program: the child helper.
halvorn_test_uses_system_helpers(test_platform)
# The shell tests open files through the service's open_file; the desktop entries are read as the
# install info of utils/ reads them.
target_link_libraries(test_platform PRIVATE halvorn_service halvorn_utils)
