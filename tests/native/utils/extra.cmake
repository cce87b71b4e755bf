# The runner and cmd_exec tests start the helper programs.
halvorn_test_uses_system_helpers(test_utils)
