# The shell tests start a real program: the child helper.
halvorn_test_uses_system_helpers(test_platform)
