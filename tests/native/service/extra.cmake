# The update script tests run the child helper as the program being replaced; the catalogue road
# tests run the stand-in winget.
halvorn_test_uses_system_helpers(test_service)
halvorn_test_uses_winget_standin(test_service)
